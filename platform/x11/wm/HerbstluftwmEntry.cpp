/*
 * Finds and frees chords in two places: the bindings of the running window manager, reached
 * through herbstclient, and the autostart script that sets them at the next start. A free unbinds
 * the live keys first, writing each one into the undo record as a tab-joined line, and then edits
 * the script. Giving back goes the other way round, files first and live bindings after. Since a
 * free that fails midway calls giveBack with the same record, that record has to match what was
 * really unbound at every step.
 */
#include "platform/x11/wm/HerbstluftwmEntry.h"

#include <cctype>
#include <map>

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmLines.h"

namespace pennik {

namespace {

// Splits at each tab and keeps empty fields, so "a\t\tb" gives "a", "" and "b". Even an empty line
// yields one field, which is why callers may read f[0] without a check.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        out.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// "Mod1+Tab\tcycle_all\t+1": the key, then the command's words.
std::vector<std::vector<std::string>> keybinds(WmTools& tools, bool* ok) {
    const WmTools::Ran ran = tools.run({"herbstclient", "list_keybinds"});
    *ok = ran.started && ran.status == 0;
    std::vector<std::vector<std::string>> out;
    // A failed call yields an empty list, the same as no bindings at all. bound() accepts that,
    // while free() checks `ok` to tell the two apart.
    if (!*ok) return out;
    for (const auto& line : WmLines::split(ran.out))
        if (!line.text.empty()) out.push_back(fields(line.text));
    return out;
}

// Replaces $name and ${name} the way a shell would, with an unknown name becoming empty text. With
// Mod=Mod1, "$Mod-Tab" becomes "Mod1-Tab", because the name ends at the first character that is
// neither alphanumeric nor an underscore.
std::string fill(std::string_view word,
                 const std::map<std::string, std::string, std::less<>>& vars) {
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        if (word[i] != '$') {
            out += word[i++];
            continue;
        }
        std::size_t j = i + 1;
        const bool braced = j < word.size() && word[j] == '{';
        if (braced) ++j;
        std::size_t k = j;
        while (k < word.size() &&
               (std::isalnum(static_cast<unsigned char>(word[k])) || word[k] == '_'))
            ++k;
        auto found = vars.find(word.substr(j, k - j));
        out += found == vars.end() ? std::string() : found->second;
        // Skips the closing brace only when an opening one was read, so that a '}' after a plain
        // $name stays in the text.
        i = braced && k < word.size() && word[k] == '}' ? k + 1 : k;
    }
    return out;
}

}  // namespace

bool HerbstluftwmEntry::recognises(std::string_view netWmName) const {
    return netWmName == "herbstluftwm";
}

std::vector<std::string> HerbstluftwmEntry::boundByDefault(const WmChords& chords) const {
    std::vector<std::string> names;
    for (const WmChord& c : chords.chords)
        if (!c.super && c.key == "Tab") names.push_back(c.name());
    return names;
}

std::vector<std::string> HerbstluftwmEntry::bound(const WmChords& chords, WmTools& tools) {
    bool ok = false;
    std::vector<std::string> names;
    for (const auto& f : keybinds(tools, &ok))
        if (auto b = WmBinding::parse(f[0], "+-")) WmBinding::collect(*b, chords, names);
    return WmBinding::ordered(names, chords);
}

// Collects line numbers first and changes the text in one go at the end, so the offsets from the
// split still hold when they are used.
std::vector<WmEdit> HerbstluftwmEntry::unbindInScript(std::string& text, const WmChords& chords) {
    // The script's plain assignments (Mod=Mod1), as it runs from the top.
    std::map<std::string, std::string, std::less<>> vars;
    std::vector<std::size_t> picked;
    const auto lines = WmLines::split(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto t = WmLines::trimmed(lines[i].text);
        if (t.empty() || t[0] == '#') continue;
        const auto words = WmLines::words(t);
        const auto eq = words[0].find('=');
        // An '=' past the first character of the first word makes the line an assignment. Its
        // value is filled in at once from the variables set above it, so a later reassignment does
        // not change it.
        if (eq != std::string_view::npos && eq > 0) {
            vars[std::string(words[0].substr(0, eq))] = fill(words[0].substr(eq + 1), vars);
            continue;
        }
        // The command may stand behind a wrapper word, as in "hc keybind $Mod-Tab cycle_all", so
        // each word is tried. Stopping at the first match picks a line at most once.
        for (std::size_t w = 0; w + 1 < words.size(); ++w) {
            if (words[w] != "keybind") continue;
            auto b = WmBinding::parse(fill(words[w + 1], vars), "+-");
            if (b && b->takesAny(chords)) picked.push_back(i);
            break;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i : picked) ranges.emplace_back(lines[i].begin, lines[i].text.size());
    return WmConfigFile::replace(text, ranges, [](const std::string& before) {
        return WmConfigFile::commentLine(before, "#").after;
    });
}

WmEntry::Done HerbstluftwmEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool ok = false;
    const auto binds = keybinds(tools, &ok);
    if (!ok) return {false, "herbstclient list_keybinds did not answer"};
    std::vector<std::string> names;
    for (const auto& f : binds) {
        auto b = WmBinding::parse(f[0], "+-");
        if (!b || !b->takesAny(chords)) continue;
        // Passes the key exactly as herbstclient listed it, not the parsed form, so that it names
        // the same binding.
        const WmTools::Ran ran = tools.run({"herbstclient", "keyunbind", f[0]});
        // The binding that failed is not in the undo record yet, so only those already unbound are
        // bound again.
        if (!ran.started || ran.status != 0) {
            giveBack(undo, tools);
            return {false, "herbstclient keyunbind " + f[0] + " failed"};
        }
        // Joined by tabs, as list_keybinds prints it, so that giveBack can split it with fields()
        // into the same arguments, even where one contains spaces.
        std::string line;
        for (const auto& w : f) line += (line.empty() ? "" : "\t") + w;
        undo.items.emplace_back("keybind", line);
        WmBinding::collect(*b, chords, names);
    }
    const std::string script = tools.configHome + "/herbstluftwm/autostart";
    bool changed = false;
    Done done = WmConfigFile::edit(
        script, kSystemFile, [&](std::string& text) { return unbindInScript(text, chords); }, undo,
        &changed);
    // The live keys are already gone here. Without binding them again, a failed script edit would
    // leave the chords unbound although the free reports failure.
    if (!done.ok) {
        giveBack(undo, tools);
        return done;
    }
    if (undo.items.empty()) return {true, "nothing to free"};
    undo.what = WmBinding::joined(WmBinding::ordered(names, chords)) + " unbound" +
                (changed ? " and taken out of " + script : std::string());
    return {true, undo.what};
}

WmEntry::Done HerbstluftwmEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    for (const auto& [key, value] : undo.items) {
        if (key != "keybind") continue;
        std::vector<std::string> argv{"herbstclient", "keybind"};
        // The line "Mod1+Tab\tcycle_all\t+1" turns into the call herbstclient keybind Mod1+Tab
        // cycle_all +1.
        for (auto& f : fields(value)) argv.push_back(f);
        const WmTools::Ran ran = tools.run(argv);
        if (!ran.started || ran.status != 0) return {false, "herbstclient keybind failed"};
    }
    return {true, done.what.empty() ? "bound again" : done.what + "; bound again"};
}

}  // namespace pennik
