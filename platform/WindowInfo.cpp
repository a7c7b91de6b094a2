#include "platform/WindowInfo.h"

namespace pennik {

std::string_view WindowInfo::Field::key() const {
    const Slot& s = list_->fields_[at_];
    return list_->text(s.keyAt, s.keyLength);
}

bool WindowInfo::Field::isNull() const {
    const Slot& s = list_->fields_[at_];
    return s.kind == Kind::other && list_->others_[s.index].isNull();
}

std::optional<bool> WindowInfo::Field::asBool() const {
    const Slot& s = list_->fields_[at_];
    if (s.kind == Kind::boolean) return s.boolean;
    if (s.kind == Kind::other) return list_->others_[s.index].asBool();
    return std::nullopt;
}

std::optional<std::int64_t> WindowInfo::Field::asInteger() const {
    const Slot& s = list_->fields_[at_];
    switch (s.kind) {
        case Kind::integer:
            return s.integer;
        case Kind::number:
            return Value(s.number).asInteger();  // the same rule for integral values
        case Kind::other:
            return list_->others_[s.index].asInteger();
        default:
            return std::nullopt;
    }
}

std::optional<double> WindowInfo::Field::asDouble() const {
    const Slot& s = list_->fields_[at_];
    switch (s.kind) {
        case Kind::integer:
            return static_cast<double>(s.integer);
        case Kind::number:
            return s.number;
        case Kind::other:
            return list_->others_[s.index].asDouble();
        default:
            return std::nullopt;
    }
}

std::optional<std::string_view> WindowInfo::Field::asString() const {
    const Slot& s = list_->fields_[at_];
    if (s.kind == Kind::text) return list_->text(s.index, s.textLength);
    return std::nullopt;  // texts are always stored as text
}

std::optional<Rect> WindowInfo::Field::asRect() const {
    const Slot& s = list_->fields_[at_];
    if (s.kind == Kind::rect) return list_->rects_[s.index];
    if (s.kind == Kind::other) return rectFromDictionary(list_->others_[s.index]);
    return std::nullopt;
}

Value WindowInfo::Field::value() const {
    const Slot& s = list_->fields_[at_];
    switch (s.kind) {
        case Kind::integer:
            return Value(static_cast<long long>(s.integer));
        case Kind::number:
            return Value(s.number);
        case Kind::boolean:
            return Value(s.boolean);
        case Kind::text:
            return Value(std::string(list_->text(s.index, s.textLength)));
        case Kind::rect:
            return dictionaryFromRect(list_->rects_[s.index]);
        case Kind::other:
            return list_->others_[s.index];
    }
    return Value();
}

std::optional<WindowInfo::Field> WindowInfo::Entry::find(std::string_view key) const {
    for (std::size_t i = begin_; i < end_; ++i) {
        const Slot& s = list_->fields_[i];
        if (s.keyLength == key.size() && list_->text(s.keyAt, s.keyLength) == key)
            return Field(*list_, i);
    }
    return std::nullopt;
}

Value WindowInfo::Entry::value() const {
    Value::Dictionary fields;
    fields.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        const Field f = field(i);
        fields.emplace_back(std::string(f.key()), f.value());
    }
    return Value(std::move(fields));
}

WindowInfo::Entry WindowInfo::operator[](std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : fields_.size();
    return Entry(*this, starts_[i], end);
}

Value::Array WindowInfo::values() const {
    Value::Array out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i].value());
    return out;
}

void WindowInfo::reserve(std::size_t entries, std::size_t fieldsEach) {
    starts_.reserve(entries);
    fields_.reserve(entries * fieldsEach);
    text_.reserve(entries * fieldsEach * 20);
    rects_.reserve(entries);
}

void WindowInfo::beginEntry() {
    starts_.push_back(static_cast<std::uint32_t>(fields_.size()));
}

std::uint32_t WindowInfo::addText(std::string_view s) {
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(s);
    return at;
}

WindowInfo::Slot& WindowInfo::slotFor(std::string_view key) {
    const std::size_t begin = starts_.empty() ? 0 : starts_.back();
    for (std::size_t i = begin; i < fields_.size(); ++i) {
        Slot& s = fields_[i];
        if (s.keyLength == key.size() && text(s.keyAt, s.keyLength) == key) return s;
    }
    Slot& s = fields_.emplace_back();
    s.keyLength = static_cast<std::uint32_t>(key.size());
    s.keyAt = addText(key);
    return s;
}

void WindowInfo::setInteger(std::string_view key, std::int64_t value) {
    Slot& s = slotFor(key);
    s.kind = Kind::integer;
    s.integer = value;
}

void WindowInfo::setNumber(std::string_view key, double value) {
    Slot& s = slotFor(key);
    s.kind = Kind::number;
    s.number = value;
}

void WindowInfo::setBool(std::string_view key, bool value) {
    Slot& s = slotFor(key);
    s.kind = Kind::boolean;
    s.boolean = value;
}

void WindowInfo::setText(std::string_view key, std::string_view value) {
    Slot& s = slotFor(key);
    s.kind = Kind::text;
    s.textLength = static_cast<std::uint32_t>(value.size());
    s.index = addText(value);
}

void WindowInfo::setRect(std::string_view key, const Rect& value) {
    Slot& s = slotFor(key);
    s.kind = Kind::rect;
    s.index = static_cast<std::uint32_t>(rects_.size());
    rects_.push_back(value);
}

void WindowInfo::set(std::string_view key, const Value& value) {
    if (value.isNull()) {
        // Removing: only the entry being built can lose a field.
        const std::size_t begin = starts_.empty() ? 0 : starts_.back();
        for (std::size_t i = begin; i < fields_.size(); ++i) {
            const Slot& s = fields_[i];
            if (s.keyLength == key.size() && text(s.keyAt, s.keyLength) == key) {
                fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        return;
    }
    if (const std::string* s = value.asString()) {
        setText(key, *s);
        return;
    }
    Slot& s = slotFor(key);
    s.kind = Kind::other;
    s.index = static_cast<std::uint32_t>(others_.size());
    others_.push_back(value);
}

}  // namespace pennik
