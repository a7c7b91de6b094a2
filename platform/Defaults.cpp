#include "platform/Defaults.h"

#include <cstdlib>

namespace pennik {

bool Defaults::boolForKey(const std::string& key) {
    auto v = object(key);
    if (!v) return false;
    if (auto b = v->asBool()) return *b;
    if (auto d = v->asDouble()) return *d != 0;
    if (auto s = v->asString()) {
        if (*s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE" || *s == "Y" || *s == "y")
            return true;
        return std::atoi(s->c_str()) != 0;
    }
    return false;
}

}  // namespace pennik
