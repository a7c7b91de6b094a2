/*
 * Reads window manager key bindings through the gsettings command, removes given chords from them
 * and later restores the old values. Config carries what differs between window managers, so the
 * methods are shared by all four factories. read gives bindings and their printed texts side by
 * side; bound matches the bindings against the chords, and free rewrites the ones that hold a
 * chord and records each old text in WmUndo. giveBack replays those records and does not read the
 * current values.
 */
#include "platform/x11/wm/GSettingsEntry.h"

#include <algorithm>
#include <set>

#include "platform/x11/wm/GVariantText.h"
#include "platform/x11/wm/WmUndoPart.h"

namespace pennik {

namespace {

// The bindings that switch windows in the GNOME schema, as Debian 12 ships it; the
// -backward ones and switch-panels are listed so the table says what was looked at.
std::vector<WmKeySetting> gnomeDefaults(bool shiftReverses) {
    // The last field says whether Shift added to the chord is taken too. The -backward rows spell
    // Shift out themselves, so theirs is false; the empty switch-windows row has no default chord.
    return {
        {"switch-applications", {"<Super>Tab", "<Alt>Tab"}, shiftReverses},
        {"switch-applications-backward", {"<Shift><Super>Tab", "<Shift><Alt>Tab"}, false},
        {"switch-group", {"<Super>Above_Tab", "<Alt>Above_Tab"}, shiftReverses},
        {"switch-group-backward", {"<Shift><Super>Above_Tab", "<Shift><Alt>Above_Tab"}, false},
        {"switch-windows", {}, shiftReverses},
        {"switch-panels", {"<Control><Alt>Tab"}, shiftReverses},
    };
}

GSettingsEntry::Config gnome(std::string name, std::vector<std::string> netWmNames,
                             bool shiftReverses) {
    // The fields are filled by position, so they must follow the order in Config; the bare true is
    // listValued.
    return {std::move(name),
            std::move(netWmNames),
            "org.gnome.desktop.wm.keybindings",
            "/org/gnome/desktop/wm/keybindings/",
            true,
            shiftReverses,
            gnomeDefaults(shiftReverses)};
}

constexpr const char* kDefault = "default";  // no GVariant text reads like this

}  // namespace

GSettingsEntry::Config GSettingsEntry::metacity() {
    return gnome("Metacity", {"Metacity"}, true);
}

GSettingsEntry::Config GSettingsEntry::mutter() {
    return gnome("Mutter", {"Mutter"}, false);
}

GSettingsEntry::Config GSettingsEntry::gnomeShell() {
    return gnome("GNOME Shell", {"GNOME Shell"}, false);
}

GSettingsEntry::Config GSettingsEntry::marco() {
    // Here listValued is false: a key holds one string such as '<Alt>Tab', so free writes a quoted
    // string and not an array.
    return {"Marco",
            {"Metacity (Marco)"},
            "org.mate.Marco.global-keybindings",
            "/org/mate/marco/global-keybindings/",
            false,
            true,
            {
                {"switch-windows", {"<Alt>Tab"}, true},
                {"switch-group", {"<Alt>grave"}, true},
                {"switch-panels", {"<Control><Alt>Tab"}, true},
            }};
}

// The whole name must match, which keeps "Metacity (Marco)" from being taken for "Metacity".
bool GSettingsEntry::recognises(std::string_view netWmName) const {
    return std::find(config_.netWmNames.begin(), config_.netWmNames.end(), netWmName) !=
           config_.netWmNames.end();
}

std::vector<std::string> GSettingsEntry::boundByDefault(const WmChords& chords) const {
    return WmAccelerator::bound(config_.defaults, chords);
}

std::optional<GSettingsEntry::Read> GSettingsEntry::read(WmTools& tools) const {
    const auto ran = tools.run({"gsettings", "list-recursively", config_.schema});
    if (!ran.started || ran.status != 0) return std::nullopt;
    // "<schema> <key> <value>" per line.
    std::vector<std::pair<std::string, std::string>> lines;
    // Every key name is gathered before any binding is built, because a -backward twin may be
    // printed after the key it belongs to.
    std::set<std::string> keys;
    std::size_t start = 0;
    while (start < ran.out.size()) {
        const auto end = std::min(ran.out.find('\n', start), ran.out.size());
        const std::string line = ran.out.substr(start, end - start);
        start = end + 1;
        const auto a = line.find(' ');
        const auto b = a == std::string::npos ? a : line.find(' ', a + 1);
        // Without two spaces there is no value. This test comes first, so a is a real position
        // when the schema name is compared; lines of another schema are dropped.
        if (b == std::string::npos || line.compare(0, a, config_.schema) != 0) continue;
        // The value is all that follows the second space, spaces included: from "<schema>
        // switch-windows ['<Alt>Tab', '<Super>Tab']" the key is switch-windows and the text is the
        // whole list.
        lines.emplace_back(line.substr(a + 1, b - a - 1), line.substr(b + 1));
        keys.insert(lines.back().first);
    }
    Read out;
    for (const auto& [key, text] : lines) {
        auto values = GVariantText::strings(text);
        if (!values) continue;  // not a binding (a boolean, say)
        const bool reversible = config_.shiftReverses && keys.count(key + "-backward") > 0;
        // bindings and texts grow together, and free relies on the same index meaning the same key
        // in both.
        out.bindings.push_back({key, std::move(*values), reversible});
        out.texts.push_back(text);
    }
    return out;
}

std::vector<std::string> GSettingsEntry::bound(const WmChords& chords, WmTools& tools) {
    auto now = read(tools);
    // Unreadable settings leave the window manager on its defaults; for mutter, whose grabs
    // cannot be seen, saying nothing is bound would be wrong.
    if (!now) return boundByDefault(chords);
    return WmAccelerator::bound(now->bindings, chords);
}

WmEntry::Done GSettingsEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    auto now = read(tools);
    if (!now) return {false, "gsettings cannot read " + config_.schema};
    // Starts from an empty record, so giveBack cannot replay items left from an earlier use of the
    // same object.
    undo = WmUndo{std::string(name()), {}, {}};
    std::string what;
    for (std::size_t i = 0; i < now->bindings.size(); ++i) {
        const WmKeySetting& b = now->bindings[i];
        std::vector<std::string> kept;
        for (const std::string& a : b.accelerators)
            if (!WmAccelerator::holds(a, b.reversible, chords)) kept.push_back(a);
        // An unchanged count means no chord of ours is in this binding, and it is neither written
        // nor recorded.
        if (kept.size() == b.accelerators.size()) continue;
        // A key never written reads empty from dconf: give it back by a reset, so it keeps
        // following the schema's default.
        const auto user = tools.run({"dconf", "read", config_.dconfPath + b.key});
        // If dconf cannot be run, the key is treated as set by the user and its old text is
        // written back later instead of a reset.
        const bool atDefault = user.started && user.status == 0 &&
                               user.out.find_first_not_of(" \n") == std::string::npos;
        // metacity ignores an empty list (it keeps the old binding); "disabled" is the
        // value all of them read as no binding.
        if (kept.empty()) kept.push_back("disabled");
        // With Alt+Tab to free, ['<Super>Tab', '<Alt>Tab'] becomes ['<Super>Tab']; a single
        // '<Alt>Tab' leaves nothing and becomes 'disabled'.
        const std::string value =
            config_.listValued ? GVariantText::array(kept) : GVariantText::quote(kept.front());
        const auto set = tools.run({"gsettings", "set", config_.schema, b.key, value});
        if (!set.started || set.status != 0) {
            return undoPart(*this, undo, tools,
                            "gsettings could not set " + config_.schema + " " + b.key);
        }
        // Recorded only once the set has succeeded, so if a later key fails, undo lists just the
        // keys that were changed.
        undo.items.emplace_back(b.key, atDefault ? kDefault : now->texts[i]);
        if (!what.empty()) what += "; ";
        what += config_.schema + " " + b.key + ": " + now->texts[i] + " → " + value;
    }
    undo.what = what;
    if (undo.items.empty()) return {true, "nothing in " + config_.schema + " holds the chords"};
    return {true, what};
}

WmEntry::Done GSettingsEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    std::string what;
    bool ok = true;
    for (const auto& [key, old] : undo.items) {
        // The marker stands for a key the user had not written; any other text is the value as
        // gsettings printed it, which gsettings set can parse again.
        const auto ran = old == kDefault
                             ? tools.run({"gsettings", "reset", config_.schema, key})
                             : tools.run({"gsettings", "set", config_.schema, key, old});
        if (!ran.started || ran.status != 0) {
            // One failed key does not stop the loop, so the rest are still restored, but the
            // result as a whole is a failure.
            ok = false;
            continue;
        }
        if (!what.empty()) what += "; ";
        what += config_.schema + " " + key + ": " + (old == kDefault ? "reset" : old);
    }
    if (!ok) return {false, "gsettings could not give back every key of " + config_.schema};
    return {true, what.empty() ? "nothing to give back" : what};
}

}  // namespace pennik
