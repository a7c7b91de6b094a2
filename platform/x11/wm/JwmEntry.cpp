/*
 * Reads JWM's Key elements as bindings and frees chords by turning the matching elements into XML
 * comments in the user's jwmrc. Where the user has no file, the system one tells what is bound and
 * is handed to the edit along with the path for a new one. Each change, and each way back, ends in
 * a restart of JWM. If that restart fails during a free, the edit is reverted.
 */
#include "platform/x11/wm/JwmEntry.h"

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmXml.h"

namespace pennik {

namespace {

// Listed by precedence; the first one found is both read and edited.
std::vector<std::string> userFiles(const WmTools& tools) {
    return {tools.configHome + "/jwm/jwmrc", tools.home + "/.config/jwm/jwmrc",
            tools.home + "/.jwmrc"};
}

// The file the user has, or where a new one goes.
std::string userFile(const WmTools& tools) {
    const std::string found = WmConfigFile::firstExisting(userFiles(tools));
    return found.empty() ? tools.home + "/.jwmrc" : found;
}

// A mask is one letter per modifier: A(lt), C(ontrol), S(hift), 1-5 for Mod1-Mod5.
std::optional<WmBinding> binding(const WmXml::Element& e) {
    // An element without a key attribute can't be compared with a chord and is skipped by the
    // callers.
    auto key = WmXml::attribute(e.openTag, "key");
    if (!key) return std::nullopt;
    WmBinding b;
    b.key = *key;
    // The mask "AS" adds A and then S. An unknown letter is recorded as another modifier instead
    // of being ignored, or "AX" would pass for plain "A".
    for (char m : WmXml::attribute(e.openTag, "mask").value_or(""))
        if (!b.addModifier(std::string(1, m))) b.other = true;
    return b;
}

WmEntry::Done restart(WmTools& tools) {
    const WmTools::Ran ran = tools.run({"jwm", "-restart"});
    if (!ran.started || ran.status != 0) return {false, "jwm -restart did not run"};
    return {true, {}};
}

}  // namespace

bool JwmEntry::recognises(std::string_view netWmName) const {
    return netWmName == "JWM";
}

// Only Tab without Super and without Shift counts as taken by default, so the reverse chord is not
// reported.
std::vector<std::string> JwmEntry::boundByDefault(const WmChords& chords) const {
    std::vector<std::string> names;
    for (const WmChord& c : chords.chords)
        if (!c.super && !c.shift && c.key == "Tab") names.push_back(c.name());
    return names;
}

std::vector<std::string> JwmEntry::boundIn(std::string_view text, const WmChords& chords) {
    std::vector<std::string> names;
    for (const auto& e : WmXml::elements(text, "Key"))
        if (auto b = binding(e)) WmBinding::collect(*b, chords, names);
    return WmBinding::ordered(names, chords);
}

std::vector<WmEdit> JwmEntry::unbind(std::string& text, const WmChords& chords) {
    std::vector<std::pair<std::size_t, std::size_t>> picked;
    for (const auto& e : WmXml::elements(text, "Key")) {
        auto b = binding(e);
        // The range is an offset and a length: an element from 40 to 70 becomes 40 and 30.
        if (b && b->takesAny(chords)) picked.emplace_back(e.begin, e.end - e.begin);
    }
    return WmConfigFile::replace(text, picked, [](const std::string& before) {
        return WmXml::commentedOut(before, WmConfigFile::kMark);
    });
}

std::vector<std::string> JwmEntry::bound(const WmChords& chords, WmTools& tools) {
    std::string file = WmConfigFile::firstExisting(userFiles(tools));
    if (file.empty()) file = kSystemFile;
    auto text = WmConfigFile::read(file);
    return text ? boundIn(*text, chords) : std::vector<std::string>{};
}

WmEntry::Done JwmEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool changed = false;
    // Has to run before the edit, after which the elements are comments and no longer count as
    // bound.
    const std::vector<std::string> names = bound(chords, tools);
    const std::string file = userFile(tools);
    Done done = WmConfigFile::edit(
        file, kSystemFile, [&](std::string& text) { return unbind(text, chords); }, undo, &changed);
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    // Puts the file back, so that a failed free does not take effect at some later start.
    if (Done r = restart(tools); !r.ok) {
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out of " + file;
    return {true, undo.what};
}

WmEntry::Done JwmEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    // If the file can't be restored there is nothing new to read, so JWM is not restarted.
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    if (Done r = restart(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
