#include "settings/AppLog.h"

#include "settings/AppInfo.h"

namespace pennik {

namespace {
const std::string kCategory = "app";
}

void AppLog::write(LogLevel level, std::string_view format, std::span<const LogArg> args) const {
    static const std::string subsystem(kBundleIdentifier);
    log_.write(subsystem, kCategory, level, format, args);
}

}  // namespace pennik
