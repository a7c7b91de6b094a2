/*
 * Moves chords in and out of kwin's window-switching shortcuts by talking to kglobalaccel over the
 * session bus with gdbus. Chords are turned into Qt key codes and compared with the codes each
 * action holds; a free writes back the list without them and stores the old list as text in the
 * undo record. Reading can fall back to the saved shortcuts file when the service does not answer,
 * but changing needs the service. Codes go through three text forms: GVariant arrays for gdbus,
 * comma-separated numbers for undo, and names such as Alt+Tab for files and messages.
 */
#include "platform/x11/wm/KwinEntry.h"

#include <algorithm>
#include <charconv>

#include "platform/x11/wm/GVariantText.h"
#include "platform/x11/wm/WmUndoPart.h"

namespace pennik {

namespace {

// Modifiers are single bits above the key code, so a shortcut is the two combined with OR. Alt+Tab
// is 0x08000000 | 0x01000001 = 0x09000001, which gdbus prints as 150994945.
constexpr long long kShift = 0x02000000, kCtrl = 0x04000000, kAlt = 0x08000000, kMeta = 0x10000000;
constexpr long long kTab = 0x01000001, kBacktab = 0x01000002, kQuoteLeft = 0x60, kTilde = 0x7e;

// kwin's switching actions, with and without the Alternative and Reverse forms.
const std::vector<std::string>& actions() {
    // Built once, on first use: two bases, each with and without both suffixes, give eight names
    // such as "Walk Through Windows Alternative (Reverse)". The spelling has to match kwin's
    // action names, as they are sent as they stand.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const char* base :
             {"Walk Through Windows", "Walk Through Windows of Current Application"})
            for (const char* alt : {"", " Alternative"})
                for (const char* rev : {"", " (Reverse)"})
                    out.push_back(std::string(base) + alt + rev);
        return out;
    }();
    return all;
}

// Tests one chord at a time, so that a chord with several codes is named once, and the names come
// out in the order of `chords`.
std::vector<std::string> names(const std::vector<long long>& keys, const WmChords& chords) {
    std::vector<std::string> out;
    for (const WmChord& c : chords.chords) {
        const auto mine = KwinEntry::keysOf(WmChords{{c}});
        if (std::any_of(keys.begin(), keys.end(), [&](long long k) {
                return std::find(mine.begin(), mine.end(), k) != mine.end();
            }))
            out.push_back(c.name());
    }
    return out;
}

// The undo form, read back by split(): Alt+Tab and Alt+` become "150994945,134217824". An action
// with no keys becomes an empty string, which split() turns back into an empty list.
std::string join(const std::vector<long long>& keys) {
    std::string out;
    for (long long k : keys) out += (out.empty() ? "" : ",") + std::to_string(k);
    return out;
}

std::vector<long long> split(std::string_view text) {
    std::vector<long long> out;
    while (!text.empty()) {
        long long v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // Stops at the first thing that is not a number and returns what was read up to there.
        if (ec != std::errc()) break;
        out.push_back(v);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.empty() && text.front() == ',') text.remove_prefix(1);
    }
    return out;
}

std::string texts(const std::vector<long long>& keys) {
    if (keys.empty()) return "none";
    std::string out;
    for (long long k : keys) out += (out.empty() ? "" : " ") + KwinEntry::textOfKey(k);
    return out;
}

// Reading and setting a shortcut both name the action by this array, so they address the same one.
std::string actionId(const std::string& action) {
    return GVariantText::array(std::vector<std::string>{"kwin", action, "KWin", action});
}

}  // namespace

std::vector<long long> KwinEntry::keysOf(const WmChords& chords) {
    std::vector<long long> out;
    for (const WmChord& c : chords.chords) {
        // A chord is held by either Super or Alt; what is not Super counts as Alt.
        const long long hold = c.super ? kMeta : kAlt;
        const bool tab = c.key == "Tab";
        // Only Tab and grave have codes here. A chord on another key adds none, so it is never
        // reported as bound and never freed.
        if (!tab && c.key != "grave") continue;
        if (!c.shift) {
            out.push_back(hold | (tab ? kTab : kQuoteLeft));
            continue;
        }
        // Shift changes the key Qt reports (Backtab, ~), and a shortcut may be saved with
        // or without Shift spelled out beside it.
        const long long shifted = tab ? kBacktab : kTilde;
        // Alt+Shift+Tab gives three codes: 0x0b000002, 0x09000002 and 0x0b000001. Leaving one out
        // would miss a shortcut stored in that form.
        out.push_back(hold | kShift | shifted);
        out.push_back(hold | shifted);
        out.push_back(hold | kShift | (tab ? kTab : kQuoteLeft));
    }
    return out;
}

// Returns 0 for any text with a modifier or key it does not know, which callers take as no key.
// "Alt+Shift+Backtab" gives 0x0b000002.
long long KwinEntry::keyOfText(std::string_view text) {
    long long mods = 0;
    for (;;) {
        const auto plus = text.find('+');
        // A '+' at the very end is the key itself, not a separator.
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;
        const std::string_view mod = text.substr(0, plus);
        if (mod == "Alt")
            mods |= kAlt;
        else if (mod == "Meta")
            mods |= kMeta;
        else if (mod == "Shift")
            mods |= kShift;
        else if (mod == "Ctrl")
            mods |= kCtrl;
        else
            return 0;
        text.remove_prefix(plus + 1);
    }
    if (text == "Tab") return mods | kTab;
    if (text == "Backtab") return mods | kBacktab;
    if (text == "`") return mods | kQuoteLeft;
    if (text == "~") return mods | kTilde;
    return 0;
}

std::string KwinEntry::textOfKey(long long key) {
    std::string out;
    if (key & kMeta) out += "Meta+";
    if (key & kCtrl) out += "Ctrl+";
    if (key & kAlt) out += "Alt+";
    if (key & kShift) out += "Shift+";
    const long long k = key & ~(kMeta | kCtrl | kAlt | kShift);
    if (k == kTab) return out + "Tab";
    if (k == kBacktab) return out + "Backtab";
    // Printable ASCII codes stand for their own character, so 0x60 shows as `. Other keys are
    // shown in hex, so that a message can still name a shortcut this code has no word for.
    if (k >= 0x20 && k < 0x7f) return out + static_cast<char>(k);
    return out + "0x" + [&] {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, k, 16);
        return std::string(buf, end);
    }();
}

std::optional<std::vector<long long>> KwinEntry::live(WmTools& tools, const std::string& action) {
    const auto ran =
        tools.run({"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
                   "/kglobalaccel", "--method", "org.kde.KGlobalAccel.shortcut", actionId(action)});
    // No value means the service gave no answer, which callers must keep apart from an empty list,
    // an action without keys.
    if (!ran.started || ran.status != 0) return std::nullopt;
    return GVariantText::integers(ran.out);
}

std::vector<long long> KwinEntry::saved(WmTools& tools, const std::string& action) {
    const std::string file =
        tools.configHome.empty() ? "kglobalshortcutsrc" : tools.configHome + "/kglobalshortcutsrc";
    const auto ran =
        tools.run({"kreadconfig5", "--file", file, "--group", "kwin", "--key", action});
    if (!ran.started || ran.status != 0) return {};
    // "<active shortcuts, tab-separated>,<default>,<description>"
    std::string_view active(ran.out);
    // Without a comma the search returns npos and the whole text is kept.
    active = active.substr(0, active.find(','));
    std::vector<long long> out;
    while (!active.empty()) {
        const auto tab = active.find('\t');
        // Entries that keyOfText can't read give 0 and are left out, so the result covers only the
        // Tab, Backtab, ` and ~ shortcuts.
        if (long long k = keyOfText(active.substr(0, tab))) out.push_back(k);
        if (tab == std::string_view::npos) break;
        active.remove_prefix(tab + 1);
    }
    return out;
}

// The list given takes the place of the action's keys, so callers pass every key it should end up
// with, not just a difference.
bool KwinEntry::set(WmTools& tools, const std::string& action, const std::vector<long long>& keys) {
    const auto ran =
        tools.run({"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
                   "/kglobalaccel", "--method", "org.kde.KGlobalAccel.setForeignShortcut",
                   actionId(action), GVariantText::array(keys)});
    return ran.started && ran.status == 0;
}

std::vector<std::string> KwinEntry::boundByDefault(const WmChords& chords) const {
    // Each shifted default is given in one form only. That is enough, since keysOf lists that form
    // among the codes of the chord.
    return names({kAlt | kTab, kAlt | kShift | kBacktab, kAlt | kQuoteLeft, kAlt | kTilde}, chords);
}

std::vector<std::string> KwinEntry::bound(const WmChords& chords, WmTools& tools) {
    std::vector<long long> all;
    bool running = true;
    for (const std::string& action : actions()) {
        // After the first failure the remaining actions are read from the file without another
        // call, so a missing service costs one failed attempt and not eight.
        auto keys = running ? live(tools, action) : std::nullopt;
        if (!keys) {
            // kglobalaccel not there: what it will take when it starts.
            running = false;
            keys = saved(tools, action);
        }
        all.insert(all.end(), keys->begin(), keys->end());
    }
    return names(all, chords);
}

WmEntry::Done KwinEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    const auto mine = keysOf(chords);
    // Starts from an empty record, so anything the caller left in it is dropped and a failure
    // below concerns only this run.
    undo = WmUndo{std::string(name()), {}, {}};
    std::string what;
    for (const std::string& action : actions()) {
        const auto keys = live(tools, action);
        if (!keys) {
            // By now earlier actions may have been changed, so the record of them goes along with
            // the error message.
            return undoPart(*this, undo, tools,
                            "kglobalaccel is not running on the session bus: kwin's shortcuts "
                            "can only be changed through it");
        }
        std::vector<long long> kept;
        for (long long k : *keys)
            if (std::find(mine.begin(), mine.end(), k) == mine.end()) kept.push_back(k);
        // Equal sizes mean that no chord was among the keys, so the action is neither written nor
        // recorded.
        if (kept.size() == keys->size()) continue;
        if (!set(tools, action, kept)) {
            return undoPart(*this, undo, tools,
                            "kglobalaccel did not take the change of '" + action + "'");
        }
        // Recorded only once the change was taken, and with the full old list, so giving back
        // restores the action's other keys along with the chord.
        undo.items.emplace_back(action, join(*keys));
        if (!what.empty()) what += "; ";
        what += "kglobalaccel kwin '" + action + "': " + texts(*keys) + " → " + texts(kept);
    }
    undo.what = what;
    if (undo.items.empty()) return {true, "no kwin shortcut holds the chords"};
    return {true, what};
}

WmEntry::Done KwinEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    std::string what;
    bool ok = true;
    for (const auto& [action, keys] : undo.items) {
        // A failure is remembered but does not stop the loop, so the remaining actions still get
        // their keys back.
        if (!set(tools, action, split(keys))) {
            ok = false;
            continue;
        }
        if (!what.empty()) what += "; ";
        what += "kglobalaccel kwin '" + action + "': " + texts(split(keys));
    }
    if (!ok) return {false, "kglobalaccel did not take back every kwin shortcut"};
    return {true, what.empty() ? "nothing to give back" : what};
}

}  // namespace pennik
