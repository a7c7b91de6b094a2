/*
 * Works on i3's config text: it finds the bindsym lines of the default mode that take a chord,
 * comments them out and has i3 read the file again. Reporting and editing share one scan,
 * bindingLines, so both see the same bindings. A free edits the user's file and then reloads, and
 * it reverts the edit when the reload fails. Giving back reverts first and reloads after, since i3
 * has to read the restored text.
 */
#include "platform/x11/wm/I3Entry.h"

#include <map>

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmLines.h"

namespace pennik {

namespace {

// The order is the lookup order: the first file that exists is the one taken as in effect.
std::vector<std::string> files(const WmTools& tools) {
    return {tools.configHome + "/i3/config", "/etc/xdg/i3/config", tools.home + "/.i3/config",
            "/etc/i3/config"};
}

// The lines of the default mode that bind one of `chords`, by index. Variables
// (set $mod Mod1) are filled in; bindings inside `mode "..." { }` are not grabbed
// until that mode is entered.
std::vector<std::size_t> bindingLines(std::string_view text, const WmChords& chords,
                                      std::vector<std::string>* names) {
    // Filled while the lines are read, so a binding sees only the variables set above it. The
    // names keep their dollar sign.
    std::map<std::string, std::string, std::less<>> vars;
    std::vector<std::size_t> out;
    int depth = 0;
    const auto lines = WmLines::split(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto t = WmLines::trimmed(lines[i].text);
        if (t.empty() || t[0] == '#') continue;
        const auto words = WmLines::words(t);
        if (t.back() == '{') ++depth;
        // Stopping at zero keeps a stray '}' from making the depth negative, after which the next
        // mode block would count as depth 0 and its bindings as the default mode's.
        if (t[0] == '}') depth = std::max(0, depth - 1);
        if (words[0] == "set" && words.size() >= 3 && words[1].starts_with("$")) {
            vars[std::string(words[1])] = std::string(words[2]);
            continue;
        }
        if (depth > 0 || words[0] != "bindsym") continue;
        // Options such as --release may stand between bindsym and the key. A line with nothing
        // after them is passed over.
        std::size_t w = 1;
        while (w < words.size() && words[w].starts_with("--")) ++w;
        if (w >= words.size()) continue;
        // Fill in the variables, longest name first ($mod before $m).
        std::string key(words[w]);
        // The map sorts a name after its own prefixes, so walking it backwards meets $mod before
        // $m. With $mod set to Mod1, "$mod+Tab" becomes "Mod1+Tab".
        for (auto it = vars.rbegin(); it != vars.rend(); ++it)
            for (std::size_t at; (at = key.find(it->first)) != std::string::npos;)
                key.replace(at, it->first.size(), it->second);
        auto b = WmBinding::parse(key, "+");
        if (!b || !b->takesAny(chords)) continue;
        out.push_back(i);
        if (names) WmBinding::collect(*b, chords, *names);
    }
    return out;
}

// Picks ~/.i3/config only when it exists and the one under the config folder does not. With
// neither there, the path under the config folder is where a new file goes.
std::string userFile(const WmTools& tools) {
    const std::string home = tools.home + "/.i3/config";
    return WmConfigFile::exists(tools.configHome + "/i3/config") || !WmConfigFile::exists(home)
               ? tools.configHome + "/i3/config"
               : home;
}

WmEntry::Done reload(WmTools& tools) {
    const WmTools::Ran ran = tools.run({"i3-msg", "reload"});
    if (!ran.started || ran.status != 0) return {false, "i3-msg reload did not run"};
    return {true, {}};
}

}  // namespace

bool I3Entry::recognises(std::string_view netWmName) const {
    return netWmName == "i3";
}

std::vector<std::string> I3Entry::boundByDefault(const WmChords&) const {
    return {};
}

std::vector<std::string> I3Entry::boundIn(std::string_view text, const WmChords& chords) {
    std::vector<std::string> names;
    bindingLines(text, chords, &names);
    return WmBinding::ordered(names, chords);
}

// The picked indexes count lines of the same unchanged text, so both the scan and the split have
// to come before the replacement.
std::vector<WmEdit> I3Entry::unbind(std::string& text, const WmChords& chords) {
    const auto picked = bindingLines(text, chords, nullptr);
    const auto lines = WmLines::split(text);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i : picked) ranges.emplace_back(lines[i].begin, lines[i].text.size());
    return WmConfigFile::replace(text, ranges, [](const std::string& before) {
        return WmConfigFile::commentLine(before, "#").after;
    });
}

std::vector<std::string> I3Entry::bound(const WmChords& chords, WmTools& tools) {
    const std::string file = WmConfigFile::firstExisting(files(tools));
    auto text = file.empty() ? std::nullopt : WmConfigFile::read(file);
    return text ? boundIn(*text, chords) : std::vector<std::string>{};
}

WmEntry::Done I3Entry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    const std::string effective = WmConfigFile::firstExisting(files(tools));
    // Read before the edit, because the commented-out lines would no longer be found for the
    // message.
    const std::vector<std::string> names = bound(chords, tools);
    const std::string file = userFile(tools);
    bool changed = false;
    Done done = WmConfigFile::edit(
        file, effective == file ? std::string() : effective,
        [&](std::string& text) { return unbind(text, chords); }, undo, &changed);
    // An edit that changed nothing counts as success and needs no reload.
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    // i3 did not take the new config, so the file is put back to match what is still running.
    if (Done r = reload(tools); !r.ok) {
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out of " + file;
    return {true, undo.what};
}

WmEntry::Done I3Entry::giveBack(const WmUndo& undo, WmTools& tools) {
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    if (Done r = reload(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
