#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmAccelerator.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// A window manager that takes its key bindings from a gsettings schema and follows every
// change to it at once: metacity, mutter and GNOME Shell (org.gnome.desktop.wm.keybindings),
// marco (org.mate.Marco.global-keybindings). Freeing takes just our chords out of each
// binding that holds one; giving back writes each binding as it was, or resets it when it
// was at its default.
//
// mutter and GNOME Shell grab through XInput 2, where the key source's own core grabs
// still succeed beside them: for them these keys are the only way to know.
class GSettingsEntry final : public WmEntry {
  public:
    struct Config {
        std::string name;
        std::vector<std::string> netWmNames;
        std::string schema;
        std::string dconfPath;   // where dconf keeps the schema's keys, to tell a default
        bool listValued = true;  // ['<Alt>Tab'] rather than '<Alt>Tab'
        // metacity and marco also grab each chord of a binding with a -backward twin with
        // Shift, to go the other way; mutter grabs only what the -backward key says.
        bool shiftReverses = true;
        std::vector<WmKeySetting> defaults;  // as Debian ships the schema, the keys that matter
    };
    static Config metacity();
    static Config mutter();
    static Config gnomeShell();
    static Config marco();

    explicit GSettingsEntry(Config config) : config_(std::move(config)) {}

    std::string_view name() const override { return config_.name; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

  private:
    struct Read {
        std::vector<WmKeySetting> bindings;
        std::vector<std::string> texts;  // each binding's value as gsettings printed it
    };
    std::optional<Read> read(WmTools& tools) const;

    Config config_;
};

}  // namespace pennik
