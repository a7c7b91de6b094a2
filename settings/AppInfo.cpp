#include "settings/AppInfo.h"

namespace pennik {

std::string AppInfo::name() const {
    if (auto value = bundle_.infoValue("CFBundleDisplayName"))
        if (auto text = value->asString()) return *text;
    return "펜닉";
}

}  // namespace pennik
