#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace pennik {

// What kind of window a client says it is, from _NET_WM_WINDOW_TYPE (the
// first type this program knows wins, as the hints say; none known = normal).
enum class X11WindowType {
    normal,
    dialog,
    utility,
    toolbar,
    splash,
    menu,
    dock,
    desktop,
    notification,
    tooltip,
    dnd,
};

// Decoders of window properties. Any client may set any bytes on its windows,
// so each of these reads a raw property value (type, format, bytes as the
// server sent them), checks every length against what is really there, caps
// what it keeps, and falls back to nothing instead of failing.
class X11Properties {
  public:
    // The property types a text may come in (the atoms' values on this server).
    struct TextTypes {
        std::uint32_t utf8String = 0;
        std::uint32_t string = 31;  // XCB_ATOM_STRING, Latin-1
        std::uint32_t compoundText = 0;
    };

    // Longest title kept, in bytes of UTF-8 (cut at a character boundary).
    static constexpr std::size_t kMaxTextBytes = 4096;
    // Icons: the biggest side kept, and the most pixels looked at.
    static constexpr int kMaxIconSide = 256;
    static constexpr std::size_t kMaxIconWords = 4 * 1024 * 1024;
    // The most entries read from a list property (client lists, states, types).
    static constexpr std::size_t kMaxListEntries = 1 << 16;

    // A text property in UTF8_STRING, STRING (Latin-1) or COMPOUND_TEXT, as
    // well-formed UTF-8; nothing for another type or format, or no bytes.
    // A list of texts (NUL-separated) gives its first.
    static std::optional<std::string> text(std::uint32_t type, std::uint8_t format,
                                           std::span<const std::uint8_t> bytes,
                                           const TextTypes& types);
    static std::string latin1(std::span<const std::uint8_t> bytes);
    // ISO 2022 compound text: ASCII and Latin-1 by default, the ISO 8859
    // right halves, the 94×94 sets of Korean, Chinese and Japanese, and
    // UTF-8 extended segments; what cannot be decoded becomes U+FFFD.
    static std::string compoundText(std::span<const std::uint8_t> bytes);

    // 32-bit values of a format-32 property (at most `max`); empty for another format.
    static std::vector<std::uint32_t> cardinals(std::uint8_t format,
                                                std::span<const std::uint8_t> bytes,
                                                std::size_t max = kMaxListEntries);
    static std::optional<std::uint32_t> cardinal(std::uint8_t format,
                                                 std::span<const std::uint8_t> bytes);

    // WM_CLASS: instance and class, each capped; missing parts empty.
    struct Class {
        std::string instance;
        std::string className;
    };
    static Class wmClass(std::span<const std::uint8_t> bytes);

    // _NET_WM_ICON: the image whose size is nearest `wanted` (the smallest at
    // least that big, else the biggest), scaled down to kMaxIconSide at most.
    // Each image's width and height are checked against the words really
    // present; a bad header ends the list. Nothing when no image is usable.
    static std::optional<Image> icon(std::uint8_t format, std::span<const std::uint8_t> bytes,
                                     int wanted);

    // _NET_FRAME_EXTENTS: left, right, top, bottom; nothing unless all four
    // are there and each is below a screen's worth.
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    static std::optional<Extents> frameExtents(std::uint8_t format,
                                               std::span<const std::uint8_t> bytes);

    // Cut UTF-8 to at most `max` bytes without splitting a character.
    static std::string capUtf8(std::string text, std::size_t max = kMaxTextBytes);
};

}  // namespace pennik
