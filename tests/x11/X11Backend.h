#pragma once

// The x11 backend's desktop-facing components on the test desktop, each
// built as the program builds them, on one connection of their own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/linux/DesktopEntries.h"
#include "platform/sim/SimLog.h"
#include "platform/x11/X11Actions.h"
#include "platform/x11/X11ClientModel.h"
#include "platform/x11/X11ScreenCapture.h"
#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik::x11test {

// The test dispatch, counting background jobs so that a test can wait for
// them to end before the components they use go away.
class CountingDispatch : public Dispatch {
  public:
    void async(std::function<void()> task) override { inner.async(std::move(task)); }
    TaskHandle after(double seconds, std::function<void()> task) override {
        return inner.after(seconds, std::move(task));
    }
    TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) override {
        return inner.repeating(interval, tolerance, std::move(tick));
    }
    void background(QoS qos, std::function<void()> job) override {
        ++running;
        inner.background(qos, [this, job = std::move(job)] {
            job();
            --running;
        });
    }
    void sleep(double seconds) override { inner.sleep(seconds); }
    double now() override { return inner.now(); }
    bool isMainThread() override { return inner.isMainThread(); }
    void shutdown() override { inner.shutdown(); }

    TestDispatch inner;
    std::atomic<int> running{0};
};

struct X11Backend {
    explicit X11Backend(std::vector<std::string> desktopFolders = {"/nonexistent"})
        : desk(DesktopEnvironment::desktop()) {
        conn = X11Connection::open(dispatch, desk.display().c_str());
        if (!conn) return;
        actionConn = X11Connection::open(dispatch, desk.display().c_str());
        clients = std::make_unique<X11Clients>(*conn);
        actions = std::make_unique<X11Actions>(*clients, actionConn.get());
        model = std::make_unique<X11ClientModel>(*conn, *clients);
        entries = std::make_unique<DesktopEntries>(std::move(desktopFolders));
        capture = std::make_unique<X11ScreenCapture>(*clients, *model, dispatch);
    }
    ~X11Backend() {
        // Background jobs end before what they use goes.
        EXPECT_TRUE(until([&] { return dispatch.running == 0; }, 10.0));
    }

    bool ok() const { return conn != nullptr; }

    // Run the main queue until `condition` holds, at most `bound` seconds.
    bool until(const std::function<bool()>& condition, double bound = 3.0) {
        return dispatch.inner.pumpUntil(condition, bound);
    }
    // Until the model has taken in what the server said up to now.
    void settle() {
        desk.sync();
        model->sync();
    }

    TestDesktop& desk;
    SimLog log;
    CountingDispatch dispatch;
    std::unique_ptr<X11Connection> conn;
    std::unique_ptr<X11Connection> actionConn;  // as the program has it
    std::unique_ptr<X11Clients> clients;
    std::unique_ptr<X11Actions> actions;
    std::unique_ptr<X11ClientModel> model;
    std::unique_ptr<DesktopEntries> entries;
    std::unique_ptr<X11ScreenCapture> capture;
};

}  // namespace pennik::x11test
