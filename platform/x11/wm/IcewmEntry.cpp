/*
 * Works out which keys IceWM's switcher has by laying the system preferences and then the user's
 * over the built-in values, and frees chords by appending overriding lines to the user's file.
 * Existing lines stay as they are, because the last setting of a name wins, here as in switchKeys.
 * The appended values are computed from the merged preferences, so keys that come from the system
 * file or the defaults are carried over. Both free and giveBack restart IceWM after touching the
 * file.
 */
#include "platform/x11/wm/IcewmEntry.h"

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmLines.h"

namespace pennik {

namespace {

// The preferences that open or drive its switcher, with IceWM's built-in values.
const std::map<std::string, std::string>& builtIn() {
    // These names also serve as the filter in switchKeys: a preference missing here is neither
    // reported nor changed.
    static const std::map<std::string, std::string> keys{
        {"KeySysSwitchNext", "Alt+Tab"},
        {"KeySysSwitchLast", "Alt+Shift+Tab"},
        {"KeySysSwitchClass", "Alt+grave"},
    };
    return keys;
}

std::string userFolder(const WmTools& tools) {
    const std::string xdg = tools.configHome + "/icewm";
    return WmConfigFile::exists(xdg) ? xdg : tools.home + "/.icewm";
}

// One preference can hold several keys separated by blanks, so each word is a key of its own.
std::vector<std::string> keysOf(std::string_view value) {
    std::vector<std::string> out;
    for (auto w : WmLines::words(value)) out.emplace_back(w);
    return out;
}

WmEntry::Done restart(WmTools& tools) {
    const WmTools::Ran ran = tools.run({"icewm", "-r"});
    if (!ran.started || ran.status != 0) return {false, "icewm -r did not run"};
    return {true, {}};
}

// The system file has to come before the user's, since later texts override earlier ones. A file
// that can't be read is left out.
std::map<std::string, std::string> current(const WmTools& tools) {
    std::vector<std::string> texts;
    for (const std::string& file :
         {std::string(IcewmEntry::kSystemFile), userFolder(tools) + "/preferences"})
        if (auto t = WmConfigFile::read(file)) texts.push_back(*t);
    return IcewmEntry::switchKeys(texts);
}

}  // namespace

bool IcewmEntry::recognises(std::string_view netWmName) const {
    // "IceWM 3.3.1 (Linux/x86_64)"
    return netWmName == "IceWM" || netWmName.starts_with("IceWM ");
}

std::vector<std::string> IcewmEntry::boundByDefault(const WmChords& chords) const {
    return boundIn(builtIn(), chords);
}

std::map<std::string, std::string> IcewmEntry::switchKeys(const std::vector<std::string>& texts) {
    std::map<std::string, std::string> keys = builtIn();
    for (const std::string& text : texts) {
        for (const auto& line : WmLines::split(text)) {
            const auto t = WmLines::trimmed(line.text);
            if (t.empty() || t[0] == '#') continue;
            const auto eq = t.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string name(WmLines::trimmed(t.substr(0, eq)));
            if (!keys.contains(name)) continue;
            std::string_view value = WmLines::trimmed(t.substr(eq + 1));
            // Takes what stands between the quotes and drops the rest of the line. For "Alt+Tab"
            // in quotes the closing one is at index 8, so 7 characters from index 1 are kept.
            // Without a closing quote the value runs to the end.
            if (value.size() >= 2 && value.front() == '"') {
                const auto close = value.find('"', 1);
                value =
                    value.substr(1, close == std::string_view::npos ? value.size() - 1 : close - 1);
            }
            keys[name] = std::string(value);
        }
    }
    return keys;
}

std::vector<std::string> IcewmEntry::boundIn(const std::map<std::string, std::string>& keys,
                                             const WmChords& chords) {
    std::vector<std::string> names;
    for (const auto& [name, value] : keys)
        for (const std::string& k : keysOf(value))
            if (auto b = WmBinding::parse(k, "+")) WmBinding::collect(*b, chords, names);
    return WmBinding::ordered(names, chords);
}

// For each preference that holds a chord, writes a new line with its other keys. Freeing Alt+Tab
// from "Alt+Tab Super+Tab" appends KeySysSwitchNext="Super+Tab", and from "Alt+Tab" alone it
// appends an empty value, which unbinds it.
std::vector<WmEdit> IcewmEntry::unbind(std::string& text,
                                       const std::map<std::string, std::string>& keys,
                                       const WmChords& chords) {
    std::string lines;
    for (const auto& [name, value] : keys) {
        std::string kept;
        bool dropped = false;
        for (const std::string& k : keysOf(value)) {
            auto b = WmBinding::parse(k, "+");
            if (b && b->takesAny(chords)) {
                dropped = true;
                continue;
            }
            // Words that can't be parsed as a binding are kept too, so the override loses nothing
            // but the chords.
            kept += (kept.empty() ? "" : " ") + k;
        }
        if (dropped) lines += name + "=\"" + kept + "\"\n";
    }
    // Returning before the text is touched is how the caller learns that there was nothing to
    // free.
    if (lines.empty()) return {};
    WmEdit e;
    // A last line without a newline gets one first, or the comment would run on from that
    // preference. The edit holds exactly the text appended, this newline included.
    e.after = (text.empty() || text.back() == '\n' ? "" : "\n") + std::string("# ") +
              std::string(WmConfigFile::kMark) + ": its switcher's keys\n" + lines;
    text += e.after;
    return {e};
}

std::vector<std::string> IcewmEntry::bound(const WmChords& chords, WmTools& tools) {
    return boundIn(current(tools), chords);
}

WmEntry::Done IcewmEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool changed = false;
    // Taken once before the edit, so that the message and the new lines rest on the same state.
    const auto keys = current(tools);
    const std::vector<std::string> names = boundIn(keys, chords);
    const std::string file = userFolder(tools) + "/preferences";
    // A new file holds just our lines: the rest stays as built in.
    Done done = WmConfigFile::edit(
        file, {}, [&](std::string& text) { return unbind(text, keys, chords); }, undo, &changed);
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    // The preferences go back to what they were, since the running IceWM did not pick up the new
    // ones.
    if (Done r = restart(tools); !r.ok) {
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out in " + file;
    return {true, undo.what};
}

WmEntry::Done IcewmEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    // The file has to be restored before the restart, which is when IceWM reads it.
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    if (Done r = restart(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
