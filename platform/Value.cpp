#include "platform/Value.h"

namespace pennik {

std::optional<Rect> rectFromDictionary(const Value& dict) {
    if (!dict.isDictionary()) return std::nullopt;
    double f[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const Value* v = dict.find(keys[i]);
        if (!v) return std::nullopt;
        auto d = v->asDouble();
        if (!d) return std::nullopt;
        f[i] = *d;
    }
    return Rect(f[0], f[1], f[2], f[3]);
}

Value dictionaryFromRect(const Rect& r) {
    return Value(Value::Dictionary{
        {"X", r.origin.x}, {"Y", r.origin.y}, {"Width", r.size.width}, {"Height", r.size.height}});
}

}  // namespace pennik
