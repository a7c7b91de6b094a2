#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Geometry.h"

namespace pennik {

// A property-list value as the platform hands it over: window-list entries,
// space descriptions, user defaults and the bundle's information dictionary
// are all made of these. Every reader must expect a missing key or a value of
// another type than it hoped for.
class Value {
  public:
    using Array = std::vector<Value>;
    using Dictionary = std::vector<std::pair<std::string, Value>>;  // keys unique, order kept

    Value() = default;  // null
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isNumber() const {
        return std::holds_alternative<std::int64_t>(v_) || std::holds_alternative<double>(v_);
    }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(v_); }

    // A stored boolean only; numbers and texts are not booleans.
    std::optional<bool> asBool() const {
        if (auto b = std::get_if<bool>(&v_)) return *b;
        return std::nullopt;
    }
    // An integer, or a floating-point number with an integral value.
    std::optional<std::int64_t> asInteger() const {
        if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
        if (auto d = std::get_if<double>(&v_)) {
            if (*d >= -9.2e18 && *d <= 9.2e18 &&
                static_cast<double>(static_cast<std::int64_t>(*d)) == *d)
                return static_cast<std::int64_t>(*d);
        }
        return std::nullopt;
    }
    std::optional<double> asDouble() const {
        if (auto d = std::get_if<double>(&v_)) return *d;
        if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
        return std::nullopt;
    }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }

    // Dictionary lookup; null when this is not a dictionary or has no such key.
    const Value* find(std::string_view key) const {
        if (auto d = asDictionary())
            for (auto& [k, v] : *d)
                if (k == key) return &v;
        return nullptr;
    }

    // Set a key of a dictionary value (a null value becomes a dictionary).
    void set(std::string key, Value value);

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Dictionary> v_;
};

inline void Value::set(std::string key, Value value) {
    if (isNull()) v_ = Dictionary{};
    auto d = std::get_if<Dictionary>(&v_);
    if (!d) return;
    for (auto& [k, v] : *d)
        if (k == key) {
            v = std::move(value);
            return;
        }
    d->emplace_back(std::move(key), std::move(value));
}

// The rectangle dictionary form ("X", "Y", "Width", "Height"), as the window
// list gives window bounds; nothing when the dictionary cannot be read.
std::optional<Rect> rectFromDictionary(const Value& dict);
Value dictionaryFromRect(const Rect& r);

}  // namespace pennik
