#include "platform/x11/wm/XfwmEntry.h"

#include "platform/x11/wm/WmUndoPart.h"

namespace pennik {

namespace {

constexpr const char* kChannel = "xfce4-keyboard-shortcuts";
constexpr std::string_view kCustom = "/xfwm4/custom/";
constexpr std::string_view kDefaults = "/xfwm4/default/";

std::string accelerator(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::vector<WmKeySetting> bindings(const std::vector<std::string>& paths) {
    std::vector<WmKeySetting> out;
    for (const std::string& p : paths) out.push_back({p, {accelerator(p)}, false});
    return out;
}

}  // namespace

std::optional<std::vector<XfwmEntry::Property>> XfwmEntry::read(WmTools& tools, bool* custom) {
    const auto ran = tools.run({"xfconf-query", "-c", kChannel, "-l", "-v"});
    if (!ran.started || ran.status != 0) return std::nullopt;
    // "<path><spaces><value>" per line.
    std::vector<Property> customs, defaults;
    std::size_t start = 0;
    while (start < ran.out.size()) {
        const auto end = std::min(ran.out.find('\n', start), ran.out.size());
        const std::string line = ran.out.substr(start, end - start);
        start = end + 1;
        const auto gap = line.find_first_of(" \t");
        const std::string path = line.substr(0, gap);
        const auto valueAt = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        Property p{path, valueAt == std::string::npos ? "" : line.substr(valueAt)};
        if (path.rfind(kCustom, 0) == 0 && path != std::string(kCustom) + "override")
            customs.push_back(std::move(p));
        else if (path.rfind(kDefaults, 0) == 0)
            defaults.push_back(std::move(p));
    }
    if (custom) *custom = !customs.empty();
    return customs.empty() ? defaults : customs;
}

std::vector<std::string> XfwmEntry::boundByDefault(const WmChords& chords) const {
    return WmAccelerator::bound(bindings({"/xfwm4/custom/<Alt>Tab", "/xfwm4/custom/<Alt><Shift>Tab",
                                          "/xfwm4/custom/<Super>Tab"}),
                                chords);
}

std::vector<std::string> XfwmEntry::bound(const WmChords& chords, WmTools& tools) {
    auto props = read(tools, nullptr);
    // Without xfconf, xfwm4 runs on the keys it was packaged with.
    if (!props) return boundByDefault(chords);
    std::vector<std::string> paths;
    for (const Property& p : *props) paths.push_back(p.path);
    return WmAccelerator::bound(bindings(paths), chords);
}

WmEntry::Done XfwmEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    bool custom = false;
    auto props = read(tools, &custom);
    if (!props) return {false, "xfconf-query cannot read the channel xfce4-keyboard-shortcuts"};
    // The defaults are copied into the custom set when xfwm4 starts; removing one there
    // would change nothing.
    if (!custom) return {false, "xfwm4 has no keys of its own in xfconf yet"};
    undo = WmUndo{std::string(name()), {}, {}};
    std::string what;
    for (const Property& p : *props) {
        if (!WmAccelerator::holds(accelerator(p.path), false, chords)) continue;
        const auto ran = tools.run({"xfconf-query", "-c", kChannel, "-p", p.path, "-r"});
        if (!ran.started || ran.status != 0) {
            return undoPart(*this, undo, tools, "xfconf-query could not remove " + p.path);
        }
        undo.items.emplace_back(p.path, p.value);
        if (!what.empty()) what += "; ";
        what += "xfconf " + std::string(kChannel) + " " + p.path + " (" + p.value + ") removed";
    }
    undo.what = what;
    if (undo.items.empty()) return {true, "nothing in xfconf holds the chords"};
    return {true, what};
}

WmEntry::Done XfwmEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    std::string what;
    bool ok = true;
    for (const auto& [path, value] : undo.items) {
        const auto ran = tools.run(
            {"xfconf-query", "-c", kChannel, "-p", path, "-n", "-t", "string", "-s", value});
        if (!ran.started || ran.status != 0) {
            ok = false;
            continue;
        }
        if (!what.empty()) what += "; ";
        what += "xfconf " + std::string(kChannel) + " " + path + " = " + value;
    }
    if (!ok) return {false, "xfconf-query could not give back every key"};
    return {true, what.empty() ? "nothing to give back" : what};
}

}  // namespace pennik
