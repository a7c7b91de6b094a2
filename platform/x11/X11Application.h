#pragma once

#include <functional>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/x11/X11Connection.h"

namespace pennik {

// This program's application object on X11.
//
// One instance per display: the first owns the selection "_PENNIK_S0" (on a
// window of its own). A second start finds an owner, sends it a
// "_PENNIK_REOPEN" client message and is told to exit; the owner calls the
// reopen handler on the main thread. The activation policy is kept and
// reported (X has no dock icon to show or hide); activate() asks nothing of
// the window manager (the program's panel never takes the focus) and says so
// in the debug log. terminate() ends the event loop through the hook main
// gives. Main thread.
class X11Application : public Application {
  public:
    X11Application(X11Connection& connection, Log& log);
    ~X11Application() override;
    X11Application(const X11Application&) = delete;
    X11Application& operator=(const X11Application&) = delete;

    // True when this is the one instance (it owns the selection now). False
    // when another instance runs: it was asked to reopen, and this one
    // should exit.
    bool claimSingleInstance();

    ActivationPolicy activationPolicy() override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;
    void setOnReopen(std::function<void()> handler) override { onReopen_ = std::move(handler); }
    void terminate() override;

    // What terminate() does (the event loop's quit); set by main.
    void setOnTerminate(std::function<void()> quit) { onTerminate_ = std::move(quit); }

  private:
    void log(LogLevel level, const std::string& text);

    X11Connection& conn_;
    Log& log_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::function<void()> onReopen_;
    std::function<void()> onTerminate_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t reopen_ = XCB_ATOM_NONE;
    X11Connection::Subscription subscription_ = 0;
};

}  // namespace pennik
