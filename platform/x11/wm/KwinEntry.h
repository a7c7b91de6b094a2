#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// kwin on X11: its window switching actions ("Walk Through Windows" and friends) are
// global shortcuts of the component "kwin", which kglobalaccel grabs and saves in
// kglobalshortcutsrc. kglobalaccel reads that file only when it starts, so a change is
// made through kglobalaccel itself over D-Bus (setForeignShortcut): it lets go of the key
// at once, tells kwin and saves the file. Without kglobalaccel on the session bus the
// file is read, but nothing can be freed.
class KwinEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "KWin"; }
    bool recognises(std::string_view netWmName) const override { return netWmName == "KWin"; }
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    // Qt's key codes, as kglobalaccel keeps a shortcut: modifiers or'ed with the key.
    static std::vector<long long> keysOf(const WmChords& chords);
    // "Alt+Shift+Backtab" as saved in kglobalshortcutsrc; 0 for a key none of ours is.
    static long long keyOfText(std::string_view text);
    static std::string textOfKey(long long key);

  private:
    // The shortcuts kglobalaccel has now for `action`; nothing when it is not running.
    static std::optional<std::vector<long long>> live(WmTools& tools, const std::string& action);
    static std::vector<long long> saved(WmTools& tools, const std::string& action);
    static bool set(WmTools& tools, const std::string& action, const std::vector<long long>& keys);
};

}  // namespace pennik
