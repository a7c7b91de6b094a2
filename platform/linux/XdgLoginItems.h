#pragma once

#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/LoginItems.h"

namespace pennik {

// The login item as an XDG autostart entry: ~/.config/autostart/pennik.desktop
// ($XDG_CONFIG_HOME when set). Enabled when the entry is there and not
// Hidden=true; registering writes it (atomically) with this program's
// executable, refused with a log line when its path cannot be written
// safely; unregistering removes it. An entry someone else disabled
// (Hidden=true) counts as not registered. Main thread.
class XdgLoginItems : public LoginItems {
  public:
    // `executable`: what the entry starts (this program's path);
    // `configFolder` empty: the XDG configuration folder.
    XdgLoginItems(Log& log, std::string executable, std::string configFolder = {});

    LoginItemStatus status() override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    const std::string& path() const { return path_; }
    const std::string& executable() const { return executable_; }

    // The program's path as it will be found after an upgrade replaced the
    // file: without the " (deleted)" the kernel adds to /proc/self/exe.
    static std::string installedPath(const std::string& executable);
    // The Exec value that starts `path` with no arguments, in the file's own
    // escapes; nothing for a path an entry cannot hold safely (control
    // characters, text that is not UTF-8, a percent sign or a backslash,
    // which launchers read differently).
    static std::optional<std::string> execValue(const std::string& path);

  private:
    Log& log_;
    std::string executable_;
    std::string path_;
};

}  // namespace pennik
