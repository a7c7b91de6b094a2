#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pennik {

// The modifier held while pressing Tab; its raw value is what the store keeps.
enum class HoldKey { command, option };

inline constexpr std::array<HoldKey, 2> allHoldKeys{HoldKey::command, HoldKey::option};

constexpr std::string_view rawValue(HoldKey key) {
    switch (key) {
        case HoldKey::command:
            return "command";
        case HoldKey::option:
            return "option";
    }
    return "command";
}

// The sign shown in menus and settings.
constexpr std::string_view sign(HoldKey key) {
    switch (key) {
        case HoldKey::command:
            return "⌘";
        case HoldKey::option:
            return "⌥";
    }
    return "⌘";
}

constexpr std::optional<HoldKey> holdKeyFromRaw(std::string_view raw) {
    for (HoldKey key : allHoldKeys)
        if (rawValue(key) == raw) return key;
    return std::nullopt;
}

}  // namespace pennik
