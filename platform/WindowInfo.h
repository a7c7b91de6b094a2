#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "platform/Value.h"

namespace pennik {

// A window-list answer: entries front to back, each a dictionary under the kCGWindow… keys
// whose values may be of any type, so that a missing or wrongly typed field stays the reader's
// case to handle. Kept flat (every field in one array, every text in one buffer), so that a list
// of thousands of windows is built and dropped with a few allocations instead of several per
// window. Built by the window server; read through Entry and Field, which point into it.
class WindowInfo {
  public:
    class Field {
      public:
        std::string_view key() const;
        bool isNull() const;
        std::optional<bool> asBool() const;
        // As Value gives them: an integer, or a floating-point number with an integral value.
        std::optional<std::int64_t> asInteger() const;
        std::optional<double> asDouble() const;
        std::optional<std::string_view> asString() const;
        // A rectangle dictionary ("X", "Y", "Width", "Height"), as rectFromDictionary reads it.
        std::optional<Rect> asRect() const;
        // The value as a property-list value (a rectangle as its dictionary).
        Value value() const;

      private:
        friend class WindowInfo;
        Field(const WindowInfo& list, std::size_t at) : list_(&list), at_(at) {}
        const WindowInfo* list_;
        std::size_t at_;
    };

    class Entry {
      public:
        std::size_t size() const { return end_ - begin_; }
        Field field(std::size_t i) const { return Field(*list_, begin_ + i); }
        // The field under `key`, if the entry has one.
        std::optional<Field> find(std::string_view key) const;
        // The entry as a dictionary value, fields in order.
        Value value() const;

      private:
        friend class WindowInfo;
        Entry(const WindowInfo& list, std::size_t begin, std::size_t end)
            : list_(&list), begin_(begin), end_(end) {}
        const WindowInfo* list_;
        std::size_t begin_, end_;
    };

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    Entry operator[](std::size_t i) const;
    // Every entry as a dictionary value, for readers that want the plain form.
    Value::Array values() const;

    // Building: an entry is begun, then its fields are set. Setting a key the entry has
    // replaces its value; setting a null value removes the key.
    void reserve(std::size_t entries, std::size_t fieldsEach);
    void beginEntry();
    void setInteger(std::string_view key, std::int64_t value);
    void setNumber(std::string_view key, double value);
    void setBool(std::string_view key, bool value);
    void setText(std::string_view key, std::string_view value);
    void setRect(std::string_view key, const Rect& value);  // as its rectangle dictionary
    void set(std::string_view key, const Value& value);

  private:
    enum class Kind : std::uint8_t { integer, number, boolean, text, rect, other };
    struct Slot {
        std::uint32_t keyAt = 0;
        std::uint32_t keyLength = 0;
        Kind kind = Kind::other;
        std::uint32_t textLength = 0;
        union {
            std::int64_t integer;
            double number;
            bool boolean;
            std::uint32_t index;  // text: its start in text_; rect: rects_; other: others_
        };
    };
    Slot& slotFor(std::string_view key);
    std::string_view text(std::uint32_t at, std::uint32_t length) const {
        return std::string_view(text_.data() + at, length);
    }
    std::uint32_t addText(std::string_view s);

    std::vector<Slot> fields_;
    std::vector<std::uint32_t> starts_;  // each entry's first field
    std::string text_;                   // keys and texts
    std::vector<Rect> rects_;
    std::vector<Value> others_;
};

}  // namespace pennik
