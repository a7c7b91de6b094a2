#include "platform/Defaults.h"

namespace pennik {

namespace {

// A stored text reads as the platform reads it: leading blanks, a sign and
// zeros are skipped; then Y, y, T, t or a digit 1-9 means true.
bool textAsBool(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i == s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

bool Defaults::boolForKey(const std::string& key) {
    auto v = object(key);
    if (!v) return false;
    if (auto b = v->asBool()) return *b;
    if (auto d = v->asDouble()) return *d != 0;
    if (auto s = v->asString()) return textAsBool(*s);
    return false;
}

}  // namespace pennik
