#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennik {

// The text form of the values gsettings and gdbus print and take: a string ('<Alt>Tab'),
// an array of strings (['<Super>Tab', '<Alt>Tab'], @as []) or of integers ([1, 2], @ai []).
class GVariantText {
  public:
    // A string or an array of strings, as a list; nothing for anything else.
    static std::optional<std::vector<std::string>> strings(std::string_view text);
    // Every integer of the first array in `text` ("([150994945],)" → 150994945).
    static std::optional<std::vector<long long>> integers(std::string_view text);
    static std::string quote(std::string_view s);
    static std::string array(const std::vector<std::string>& items);
    static std::string array(const std::vector<long long>& items);
};

}  // namespace pennik
