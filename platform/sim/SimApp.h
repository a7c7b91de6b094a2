#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Image.h"
#include "platform/Workspace.h"

namespace pennik {

using WindowId = std::uint32_t;

// What a test says about an application it launches.
struct SimAppSpec {
    std::optional<std::string> name = {};  // localized name
    std::optional<std::string> bundleId = {};
    std::optional<std::string> executable =
        {};  // nothing: /Applications/<name>.app/Contents/MacOS/<name>
    ActivationPolicy policy = ActivationPolicy::regular;
    std::optional<Image> icon = {};  // nothing: a 32 × 32 icon in a colour of its own
    bool noIcon = false;             // the handle gives no icon at all
    std::int32_t pid = 0;            // 0: the next free process id
};

// One simulated process. The descriptive fields may be changed at any time
// (the platform sends no notification for them either); hidden state, focus
// and life go through SimDesktop so that the notifications follow.
class SimApp {
  public:
    std::optional<std::string> name;
    std::optional<std::string> bundleId;
    std::optional<std::string> executable;
    ActivationPolicy policy = ActivationPolicy::regular;
    std::optional<Image> icon;

    // How its Accessibility side behaves.
    bool unresponsive = false;    // every element call waits out its time-out, then fails
    double latency = 0;           // virtual seconds every element call takes to answer
    bool windowsNoValue = false;  // "AXWindows" answers kAXErrorNoValue
    int failedRegistrations =
        0;                      // observers created for it in the first N attempts cannot register
    double launchingUntil = 0;  // nor can any observer before this virtual time
    bool observerCreateFails = false;
    std::map<std::string, AXValue> axValues;  // attributes answered with this value (any type)
    std::map<std::string, AXError> axErrors;  // attributes answered with this error

    std::int32_t pid() const { return pid_; }
    bool hidden() const { return hidden_; }
    bool running() const { return running_; }
    // The window that has keyboard focus within the application (its key and main window).
    std::optional<WindowId> keyWindow() const { return key_; }
    // The handle the workspace gives out for it; the same object every time.
    RunningApp handle() const { return handle_; }

  private:
    friend class SimDesktop;
    friend class SimAccessibility;
    std::int32_t pid_ = 0;
    bool hidden_ = false;
    bool running_ = true;
    std::optional<WindowId> key_;
    int observersCreated_ = 0;
    RunningApp handle_;
};

}  // namespace pennik
