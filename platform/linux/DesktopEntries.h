#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pennik {

// The installed applications' .desktop files ($XDG_DATA_HOME and
// $XDG_DATA_DIRS, "applications" folders), read once on first use, and the
// match of a running program to one of them.
class DesktopEntries {
  public:
    struct Entry {
        std::string id;           // the file's desktop id without ".desktop" ("org.gnome.Terminal")
        std::string name;         // Name
        std::string koreanName;   // Name[ko]
        std::string genericName;  // GenericName ("Terminal Emulator")
        std::string koreanGenericName;  // GenericName[ko]
        std::string icon;               // Icon
        std::string wmClass;            // StartupWMClass
        std::string program;            // Exec's program, without its folder
    };

    // Folders to search, most important first; empty: the XDG ones.
    explicit DesktopEntries(std::vector<std::string> folders = {});

    // The entry for a program by its WM_CLASS (class, then instance) or its
    // executable's name; nothing when none fits.
    std::optional<Entry> match(const std::string& className, const std::string& instance,
                               const std::string& executable);

    // Read the files now (a background job does this early, so that the
    // first match on the main thread does not wait for the disk).
    void preload();

    // One file's entry; nothing when it is not an application entry.
    static std::optional<Entry> parse(const std::string& id, const std::string& text);

  private:
    void load();

    std::vector<std::string> folders_;
    std::once_flag loaded_;
    std::vector<Entry> entries_;
};

}  // namespace pennik
