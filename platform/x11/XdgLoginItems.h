#pragma once

#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/LoginItems.h"

namespace pennik {

// The login item as an XDG autostart entry: ~/.config/autostart/pennik.desktop
// ($XDG_CONFIG_HOME when set). Enabled when the entry is there and not
// Hidden=true; registering writes it (atomically) with this program's
// executable; unregistering removes it. An entry someone else disabled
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

  private:
    Log& log_;
    std::string executable_;
    std::string path_;
};

}  // namespace pennik
