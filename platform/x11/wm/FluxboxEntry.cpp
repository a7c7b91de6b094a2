/*
 * Finds key lines that take given chords in the Fluxbox keys file, comments them out and restores
 * them. binding turns one line into a WmBinding or nothing, and both the query (boundIn) and the
 * edit (unbind) rest on it, so they agree on what counts as a key. The file path is worked out
 * afresh from the init file for each operation. Around an edit the order is wait, write,
 * reconfigure, and a failed reconfigure in free reverts the write.
 */
#include "platform/x11/wm/FluxboxEntry.h"

#include <signal.h>

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmLines.h"

namespace pennik {

namespace {

std::string expand(std::string path, const WmTools& tools) {
    // The slash is kept from the path: "~/k" drops one character and "$HOME/k" drops five, and
    // both become home + "/k".
    if (path.starts_with("~/")) return tools.home + path.substr(1);
    if (path.starts_with("$HOME/")) return tools.home + path.substr(5);
    return path;
}

std::string userFile(const WmTools& tools) {
    if (auto init = WmConfigFile::read(tools.home + "/.fluxbox/init")) {
        for (const auto& line : WmLines::split(*init)) {
            const auto t = WmLines::trimmed(line.text);
            constexpr std::string_view key = "session.keyFile:";
            if (t.starts_with(key)) {
                const auto value = WmLines::trimmed(t.substr(key.size()));
                // The first entry with a value wins; an empty one is passed over, and without any
                // the usual path below is used.
                if (!value.empty()) return expand(std::string(value), tools);
            }
        }
    }
    return tools.home + "/.fluxbox/keys";
}

// The first key of a line: its modifiers, then the key ("Mod1 Shift Tab :PrevWindow").
// Mouse bindings and bindings that need a context are not key grabs of ours.
std::optional<WmBinding> binding(std::string_view line) {
    const auto t = WmLines::trimmed(line);
    if (t.empty() || t[0] == '#' || t[0] == '!') return std::nullopt;
    // The keys stand before the first colon and the command after it, so a line without one binds
    // nothing.
    const auto colon = t.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    WmBinding b;
    for (std::string_view w : WmLines::words(t.substr(0, colon))) {
        // One letter is a key here, never a modifier.
        if (w == "None" || (w.size() > 1 && b.addModifier(w))) continue;
        if (w.starts_with("On") || w.starts_with("Mouse") || w == "Double") return std::nullopt;
        // The first word that is not a modifier ends the parse, so for a chain such as "Mod1 x
        // Mod1 y :..." only Mod1 with x is reported.
        b.key = std::string(w);
        return b;
    }
    return std::nullopt;
}

WmEntry::Done reconfigure(WmTools& tools) {
    if (WmConfigFile::signal(tools.windowManagerPid, SIGUSR2, "fluxbox")) return {true, {}};
    // Without its process (another host's server), its remote command, where allowed.
    const WmTools::Ran ran = tools.run({"fluxbox-remote", "Reconfigure"});
    // Both a command that could not start and one that exits with a non-zero status count as
    // failure.
    if (!ran.started || ran.status != 0) return {false, "fluxbox could not be told to reconfigure"};
    return {true, {}};
}

}  // namespace

bool FluxboxEntry::recognises(std::string_view netWmName) const {
    return netWmName == "Fluxbox";
}

std::vector<std::string> FluxboxEntry::boundByDefault(const WmChords& chords) const {
    std::vector<std::string> names;
    // Whatever their modifiers, the chords on Tab are taken as bound by default; other keys are
    // not.
    for (const WmChord& c : chords.chords)
        if (c.key == "Tab") names.push_back(c.name());
    return names;
}

std::vector<std::string> FluxboxEntry::boundIn(std::string_view text, const WmChords& chords) {
    std::vector<std::string> names;
    for (const auto& line : WmLines::split(text))
        if (auto b = binding(line.text)) WmBinding::collect(*b, chords, names);
    return WmBinding::ordered(names, chords);
}

std::vector<WmEdit> FluxboxEntry::unbind(std::string& text, const WmChords& chords) {
    // The prefix is one that binding reads as a comment, so a line taken out here no longer counts
    // as bound on the next read.
    return WmLines::commentOut(text, "#", [&](std::string_view line) {
        auto b = binding(line);
        return b && b->takesAny(chords);
    });
}

std::vector<std::string> FluxboxEntry::bound(const WmChords& chords, WmTools& tools) {
    const std::string file = WmConfigFile::firstExisting({userFile(tools), kSystemFile});
    auto text = file.empty() ? std::nullopt : WmConfigFile::read(file);
    return text ? boundIn(*text, chords) : std::vector<std::string>{};
}

WmEntry::Done FluxboxEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool changed = false;
    // Read before the edit, because the lines commented out below would no longer give their
    // names.
    const std::vector<std::string> names = bound(chords, tools);
    const std::string file = userFile(tools);
    // It reloads the keys only when their change time, in whole seconds, moved on.
    WmConfigFile::waitPastLastChange(file);
    Done done = WmConfigFile::edit(
        file, kSystemFile, [&](std::string& text) { return unbind(text, chords); }, undo, &changed);
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    // A window manager that was not told still has the old keys, so the file goes back to match
    // it.
    if (Done r = reconfigure(tools); !r.ok) {
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out of " + file;
    return {true, undo.what};
}

WmEntry::Done FluxboxEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    const std::string file = userFile(tools);
    // The restored file needs a later second than the freed one as well, or the reconfigure would
    // keep the freed keys loaded.
    WmConfigFile::waitPastLastChange(file);
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    if (Done r = reconfigure(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
