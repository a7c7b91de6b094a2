#pragma once

#include <QString>
#include <string_view>

namespace pennik {

// The program's texts are UTF-8 throughout; the toolkit's are UTF-16.
inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pennik
