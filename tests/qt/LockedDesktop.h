/*
 * Wraps the accessibility, window server, workspace and symbol services of a simulated desktop so
 * that jobs on real threads can use them. A test hands the result of platform() to the code it
 * runs, and the wrapped methods then pass through call(), which may wait at the gate and then
 * takes the desktop lock. To catch jobs midway, a test calls shut(), starts them, watches
 * waiting() until they have arrived, and calls open(); answered() tells when they have come back.
 * The gate and the desktop have separate mutexes, so held jobs do not keep the main thread from
 * the desktop.
 */
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Platform.h"
#include "platform/sim/SimDesktop.h"

namespace pennik {

// A simulated desktop made safe for real threads: every call that may come
// from a background job, and every main-thread call that reads what those
// jobs change, goes through one lock. The desktop's own virtual clock is not
// run; its applications answer at once. Off the main thread, the calls that
// message an application (element calls, private functions) first wait at a
// gate while it is shut, so that a test can hold jobs in the middle of their
// work.
class LockedDesktop {
  public:
    // The wrappers take their references out of inner_ while they are being constructed, so inner_
    // has to be initialized first. The order of the members at the end of the class decides that,
    // not the order of this list.
    LockedDesktop(SimDesktop& sim, Dispatch& dispatch)
        : dispatch_(dispatch),
          inner_(sim.platform()),
          accessibility_(*this),
          windowServer_(*this),
          workspace_(*this),
          symbols_(*this) {}

    // Replaces the dispatcher and the four wrapped services; the rest, such as defaults, capture
    // and screens, are the simulation's own and take no lock here. The wrappers are members of
    // this object, which therefore has to outlive the code using the platform.
    MacPlatform platform() {
        return MacPlatform{
            {dispatch_, inner_.defaults, inner_.bundle, inner_.log, accessibility_, inner_.apps,
             inner_.process, inner_.sound, inner_.keys, inner_.capture, inner_.screens,
             inner_.mouse, inner_.loginItems, inner_.notifications, inner_.application},
            accessibility_,
            windowServer_,
            workspace_,
            symbols_};
    }

    // Holds only calls that reach the gate from now on. One that has already passed it runs to its
    // end.
    void shut() {
        std::lock_guard lock(gateMu_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(gateMu_);
        open_ = true;
        gateCv_.notify_all();
    }
    // Calls waiting at the gate now, and calls through it that have returned.
    int waiting() const {
        std::lock_guard lock(gateMu_);
        return waiting_;
    }
    // Counts only calls that went by way of the gate, so main-thread calls and those that message
    // no application do not move it. It is never reset: compare it with an earlier reading.
    int answered() const {
        std::lock_guard lock(gateMu_);
        return answered_;
    }

  private:
    // Runs one call of the desktop under the lock, after the gate when it
    // messages an application.
    template <class F>
    auto call(bool messages, F f) {
        // Only jobs are held: the main thread never waits for an application.
        const bool gated = messages && !dispatch_.isMainThread();
        if (gated) {
            // The wait gives gateMu_ up while it sleeps, so open() and waiting() can get in. With
            // the gate already open the count goes up and down under one hold of the lock, and
            // waiting() never sees it.
            std::unique_lock lock(gateMu_);
            ++waiting_;
            // The wait is bounded so that a test which never opens the gate does not hang: after
            // ten seconds the call goes on even though the gate is shut.
            gateCv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
            --waiting_;
        }
        // Counts the call in a destructor so that it happens after f() has returned or thrown.
        // Being declared before the lock on mu_, it is destroyed after it: the desktop is already
        // free when answered_ goes up, and the two mutexes are never held together here.
        struct Answered {
            LockedDesktop* self;
            bool gated;
            ~Answered() {
                if (!gated) return;
                std::lock_guard lock(self->gateMu_);
                ++self->answered_;
            }
        } answered{this, gated};
        // The mutex is not recursive, so f must not come back into call() on the same thread.
        std::lock_guard lock(mu_);
        return f();
    }

    // Handle calls take the lock but pass false for the gate, so even hide() and activate() go
    // through while it is shut.
    class LockedApp : public RunningApplication {
      public:
        LockedApp(LockedDesktop& d, RunningApp inner) : d_(d), inner_(std::move(inner)) {}
        std::int32_t processIdentifier() const override {
            return d_.call(false, [&] { return inner_->processIdentifier(); });
        }
        ActivationPolicy activationPolicy() const override {
            return d_.call(false, [&] { return inner_->activationPolicy(); });
        }
        bool isHidden() const override {
            return d_.call(false, [&] { return inner_->isHidden(); });
        }
        std::optional<std::string> localizedName() const override {
            return d_.call(false, [&] { return inner_->localizedName(); });
        }
        std::optional<std::string> bundleIdentifier() const override {
            return d_.call(false, [&] { return inner_->bundleIdentifier(); });
        }
        std::optional<std::string> executablePath() const override {
            return d_.call(false, [&] { return inner_->executablePath(); });
        }
        std::optional<Image> icon() const override {
            return d_.call(false, [&] { return inner_->icon(); });
        }
        bool hide() override {
            return d_.call(false, [&] { return inner_->hide(); });
        }
        bool unhide() override {
            return d_.call(false, [&] { return inner_->unhide(); });
        }
        bool activate(std::uint32_t options) override {
            return d_.call(false, [&] { return inner_->activate(options); });
        }

      private:
        LockedDesktop& d_;
        RunningApp inner_;
    };

    // Null stays null, so "no such application" survives the wrapping. Each call makes a new
    // wrapper, so two handles to the same application are different objects; compare them by pid.
    RunningApp wrap(RunningApp app) {
        return app ? std::make_shared<LockedApp>(*this, std::move(app)) : nullptr;
    }

    // Reading or setting attributes, performing actions and adding notifications count as messages
    // and wait at the gate. The other calls take only the lock.
    class LockedAccessibility : public Accessibility {
      public:
        explicit LockedAccessibility(LockedDesktop& d) : d_(d), ax_(d.inner_.accessibility) {}
        bool isProcessTrusted() override {
            return d_.call(false, [&] { return ax_.isProcessTrusted(); });
        }
        bool isProcessTrustedWithPrompt(bool prompt) override {
            return d_.call(false, [&] { return ax_.isProcessTrustedWithPrompt(prompt); });
        }
        AXUIElement createApplication(pid_t32 pid) override {
            return d_.call(false, [&] { return ax_.createApplication(pid); });
        }
        AXError setMessagingTimeout(const AXUIElement& e, float seconds) override {
            return d_.call(false, [&] { return ax_.setMessagingTimeout(e, seconds); });
        }
        AXError copyAttributeValue(const AXUIElement& e, const std::string& attribute,
                                   AXValue& value) override {
            return d_.call(true, [&] { return ax_.copyAttributeValue(e, attribute, value); });
        }
        AXError setAttributeValue(const AXUIElement& e, const std::string& attribute,
                                  const AXValue& value) override {
            return d_.call(true, [&] { return ax_.setAttributeValue(e, attribute, value); });
        }
        AXError performAction(const AXUIElement& e, const std::string& action) override {
            return d_.call(true, [&] { return ax_.performAction(e, action); });
        }
        AXError getPid(const AXUIElement& e, pid_t32& pid) override {
            return d_.call(false, [&] { return ax_.getPid(e, pid); });
        }
        AXError observerCreate(pid_t32 pid, AXObserverCallback callback,
                               AXObserver& observer) override {
            return d_.call(false, [&] { return ax_.observerCreate(pid, callback, observer); });
        }
        AXError observerAddNotification(const AXObserver& observer, const AXUIElement& e,
                                        const std::string& note) override {
            return d_.call(true, [&] { return ax_.observerAddNotification(observer, e, note); });
        }
        void addToMainRunLoop(const AXObserver& observer) override {
            d_.call(false, [&] { ax_.addToMainRunLoop(observer); });
        }
        void removeFromMainRunLoop(const AXObserver& observer) override {
            d_.call(false, [&] { ax_.removeFromMainRunLoop(observer); });
        }

      private:
        LockedDesktop& d_;
        Accessibility& ax_;
    };

    class LockedWindowServer : public WindowServer {
      public:
        explicit LockedWindowServer(LockedDesktop& d) : d_(d), server_(d.inner_.windowServer) {}
        std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                                 std::uint32_t relativeTo) override {
            return d_.call(false, [&] { return server_.copyWindowInfo(options, relativeTo); });
        }
        std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override {
            return d_.call(false, [&] { return server_.activeDisplayList(max); });
        }
        Rect displayBounds(CGDirectDisplayID display) override {
            return d_.call(false, [&] { return server_.displayBounds(display); });
        }

      private:
        LockedDesktop& d_;
        WindowServer& server_;
    };

    class LockedWorkspace : public Workspace {
      public:
        explicit LockedWorkspace(LockedDesktop& d) : d_(d), workspace_(d.inner_.workspace) {}
        std::vector<RunningApp> runningApplications() override {
            auto apps = d_.call(false, [&] { return workspace_.runningApplications(); });
            // Done after call() has given the lock back; wrapping only stores the handle and asks
            // the desktop nothing.
            for (auto& app : apps) app = d_.wrap(app);
            return apps;
        }
        RunningApp frontmostApplication() override {
            return d_.wrap(d_.call(false, [&] { return workspace_.frontmostApplication(); }));
        }
        RunningApp runningApplication(std::int32_t pid) override {
            return d_.wrap(d_.call(false, [&] { return workspace_.runningApplication(pid); }));
        }
        // The handler is passed on unchanged: this class adds no lock around its later runs.
        void addObserver(const std::string& name,
                         std::function<void(const WorkspaceNotification&)> handler) override {
            d_.call(false, [&] { workspace_.addObserver(name, std::move(handler)); });
        }
        bool openURL(const std::string& url) override {
            return d_.call(false, [&] { return workspace_.openURL(url); });
        }

      private:
        LockedDesktop& d_;
        Workspace& workspace_;
    };

    class LockedSymbols : public SymbolSource {
      public:
        explicit LockedSymbols(LockedDesktop& d) : d_(d), symbols_(d.inner_.symbols) {}
        LibraryHandle open(const std::string& path, int mode) override {
            return d_.call(false, [&] { return symbols_.open(path, mode); });
        }
        std::optional<PrivateFunction> find(LibraryHandle library,
                                            const std::string& name) override {
            // The lookup takes only the lock. The gate applies later, when the function found is
            // called.
            auto found = d_.call(false, [&] { return symbols_.find(library, name); });
            if (!found) return found;
            // Each found function calls into the desktop too.
            LockedDesktop* d = &d_;
            // The variant may hold any of several function types. Each is rewrapped as its own
            // type Fn, so a caller finds the same alternative it would have got without the lock.
            return std::visit(
                [d](auto fn) -> PrivateFunction {
                    using Fn = decltype(fn);
                    // Captures the function by value, as the lookup's result is gone by the time
                    // it is called, and the desktop by pointer, so the desktop has to outlive the
                    // function.
                    return Fn([d, fn](auto&&... args) {
                        return d->call(true, [&] { return fn(args...); });
                    });
                },
                std::move(*found));
        }

      private:
        LockedDesktop& d_;
        SymbolSource& symbols_;
    };

    Dispatch& dispatch_;
    // Must stay above the four wrappers, which read it in their constructors.
    MacPlatform inner_;
    std::mutex mu_;

    mutable std::mutex gateMu_;
    std::condition_variable gateCv_;
    // Open at first, so a test that never touches the gate runs without waiting.
    bool open_ = true;
    int waiting_ = 0;
    int answered_ = 0;

    LockedAccessibility accessibility_;
    LockedWindowServer windowServer_;
    LockedWorkspace workspace_;
    LockedSymbols symbols_;
};

}  // namespace pennik
