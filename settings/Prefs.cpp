#include "settings/Prefs.h"

#include <string>

namespace pennik {

std::string_view Prefs::key(Switch s) {
    switch (s) {
        case Switch::sameApp:
            return "sameApp";
        case Switch::allDesktops:
            return "allDesktops";
        case Switch::minimized:
            return "minimized";
        case Switch::numbers:
            return "numbers";
        case Switch::desktopAlone:
            return "desktopAlone";
        case Switch::thisScreenOnly:
            return "thisScreenOnly";
    }
    return "";
}

bool Prefs::isOn(Switch s) const {
    auto value = defaults_.object(std::string(key(s)));
    if (!value) return byDefault(s);
    return value->asBool().value_or(byDefault(s));
}

void Prefs::set(Switch s, bool on) const {
    defaults_.set(std::string(key(s)), Value(on));
}

HoldKey Prefs::hold() const {
    auto value = defaults_.object(kHold);
    if (!value) return HoldKey::command;
    auto text = value->asString();
    if (!text) return HoldKey::command;
    return holdKeyFromRaw(*text).value_or(HoldKey::command);
}

}  // namespace pennik
