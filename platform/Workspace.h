#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Value.h"

namespace pennik {

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// A running-application handle (NSRunningApplication). The flags are live.
// Any thread: background jobs read isHidden and call hide, unhide, activate.
class RunningApplication {
  public:
    virtual ~RunningApplication() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool isHidden() const = 0;
    virtual std::optional<std::string> localizedName() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::optional<std::string> executablePath() const = 0;  // executableURL's path
    virtual std::optional<Image> icon() const = 0;
    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    virtual bool activate(std::uint32_t options) = 0;  // activate(options:); 0 = no options
};
using RunningApp = std::shared_ptr<RunningApplication>;

inline constexpr const char* NSWorkspaceDidLaunchApplicationNotification =
    "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* NSWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* NSWorkspaceDidActivateApplicationNotification =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* NSWorkspaceActiveSpaceDidChangeNotification =
    "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* NSWorkspaceApplicationKey = "NSWorkspaceApplicationKey";

// A workspace notification: its name and user information. A value under a
// key may be a running application or any other property-list value.
struct WorkspaceNotification {
    using InfoValue = std::variant<RunningApp, Value>;
    std::string name;
    std::vector<std::pair<std::string, InfoValue>> userInfo;

    // The running application under NSWorkspaceApplicationKey, or null when
    // missing or of another type.
    RunningApp application() const {
        for (auto& [k, v] : userInfo)
            if (k == NSWorkspaceApplicationKey)
                if (auto app = std::get_if<RunningApp>(&v)) return *app;
        return nullptr;
    }
};

// The shared workspace (NSWorkspace) and its notification centre. Main thread.
class Workspace {
  public:
    virtual ~Workspace() = default;
    virtual std::vector<RunningApp> runningApplications() = 0;
    virtual RunningApp frontmostApplication() = 0;  // null when none
    // NSRunningApplication runningApplicationWithProcessIdentifier:
    virtual RunningApp runningApplication(std::int32_t pid) = 0;
    // Observe a notification, delivered on the main queue. Never removed.
    virtual void addObserver(const std::string& name,
                             std::function<void(const WorkspaceNotification&)> handler) = 0;
    virtual bool openURL(const std::string& url) = 0;
};

// This process (getpid, NSProcessInfo). Any thread.
class ProcessInfo {
  public:
    virtual ~ProcessInfo() = default;
    virtual std::int32_t processIdentifier() = 0;
};

// NSSound.beep(). Main thread.
class Sound {
  public:
    virtual ~Sound() = default;
    virtual void beep() = 0;
};

}  // namespace pennik
