/*
 * Finds which of the wanted chords an Openbox rc.xml binds, and frees them by commenting out the
 * matching keybind elements. Reporting and editing turn an element into a WmBinding by the same
 * helper, so both judge a key alike. Edits go through WmConfigFile, which records them in the
 * WmUndo, and Openbox is then told to reload; giving back reverts from that record and reloads
 * again.
 */
#include "platform/x11/wm/OpenboxEntry.h"

#include "platform/x11/wm/WmBinding.h"
#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmXml.h"

namespace pennik {

namespace {

std::string userFile(const WmTools& tools) {
    return tools.configHome + "/openbox/rc.xml";
}

// A key chain ("C-a A-Tab") starts with its first key: only that one is grabbed.
std::optional<WmBinding> binding(const WmXml::Element& e) {
    auto key = WmXml::attribute(e.openTag, "key");
    if (!key) return std::nullopt;
    // For "C-a A-Tab" this keeps "C-a"; without a space, find gives npos and substr keeps the
    // whole text.
    const std::string first = key->substr(0, key->find(' '));
    return WmBinding::parse(first, "-");
}

WmEntry::Done reconfigure(WmTools& tools) {
    const WmTools::Ran ran = tools.run({"openbox", "--reconfigure"});
    if (!ran.started || ran.status != 0) return {false, "openbox --reconfigure did not run"};
    return {true, {}};
}

}  // namespace

bool OpenboxEntry::recognises(std::string_view netWmName) const {
    return netWmName == "Openbox";
}

std::vector<std::string> OpenboxEntry::boundByDefault(const WmChords& chords) const {
    std::vector<std::string> names;
    for (const WmChord& c : chords.chords)
        if (!c.super && c.key == "Tab") names.push_back(c.name());
    return names;
}

std::vector<std::string> OpenboxEntry::boundIn(std::string_view text, const WmChords& chords) {
    std::vector<std::string> names;
    for (const auto& e : WmXml::elements(text, "keybind"))
        if (auto b = binding(e)) WmBinding::collect(*b, chords, names);
    return WmBinding::ordered(names, chords);
}

std::vector<WmEdit> OpenboxEntry::unbind(std::string& text, const WmChords& chords) {
    std::vector<std::pair<std::size_t, std::size_t>> picked;
    for (const auto& e : WmXml::elements(text, "keybind")) {
        auto b = binding(e);
        // These are offsets into the text as it stands, so it must not change until replace has
        // the full list.
        if (b && b->takesAny(chords)) picked.emplace_back(e.begin, e.end - e.begin);
    }
    return WmConfigFile::replace(text, picked, [](const std::string& before) {
        return WmXml::commentedOut(before, WmConfigFile::kMark);
    });
}

std::vector<std::string> OpenboxEntry::bound(const WmChords& chords, WmTools& tools) {
    const std::string file = WmConfigFile::firstExisting({userFile(tools), kSystemFile});
    auto text = file.empty() ? std::nullopt : WmConfigFile::read(file);
    return text ? boundIn(*text, chords) : std::vector<std::string>{};
}

WmEntry::Done OpenboxEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool changed = false;
    // Asked before the edit, since afterwards the file no longer binds these chords and the
    // message would have no names.
    const std::vector<std::string> names = bound(chords, tools);
    Done done = WmConfigFile::edit(
        userFile(tools), kSystemFile, [&](std::string& text) { return unbind(text, chords); }, undo,
        &changed);
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    if (Done r = reconfigure(tools); !r.ok) {
        // Without the reload Openbox keeps its old bindings, so the edit is reverted rather than
        // left to take effect at some later start.
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out of " + userFile(tools);
    return {true, undo.what};
}

WmEntry::Done OpenboxEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    // The file has to be back in place first, because this makes Openbox read it again.
    if (Done r = reconfigure(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
