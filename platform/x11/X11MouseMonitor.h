#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/Dispatch.h"
#include "platform/MouseMonitor.h"
#include "platform/x11/X11Connection.h"

namespace pennik {

// Global mouse monitors on X11: XInput 2 raw button presses selected on the
// root window for all master devices. Raw events report every click,
// wherever it lands, and take nothing from the client it goes to. A click
// on one of this program's own windows (by _NET_WM_PID of the top-level
// window under the pointer) is not reported, as on the Mac. Button 1 is the
// left mouse-down, button 3 the right one. Main thread.
class X11MouseMonitor : public MouseMonitor {
  public:
    X11MouseMonitor(X11Connection& connection, Dispatch& dispatch);
    ~X11MouseMonitor() override;
    X11MouseMonitor(const X11MouseMonitor&) = delete;
    X11MouseMonitor& operator=(const X11MouseMonitor&) = delete;

    TaskHandle addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) override;

  private:
    class Handle;
    struct Monitor {
        std::uint64_t mask;
        std::function<void()> handler;
    };
    void onRawPress(const xcb_generic_event_t& event);
    bool onOwnWindow();
    void remove(std::uint64_t id);

    X11Connection& conn_;
    Dispatch& dispatch_;
    bool selected_ = false;
    X11Connection::Subscription subscription_ = 0;
    std::map<std::uint64_t, Monitor> monitors_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pennik
