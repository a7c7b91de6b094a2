#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/DesktopWords.h"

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

// The key as a chord writes it ("⌘", "Alt") and as a sentence names it
// ("Command(⌘)", "Alt"), in the words of the desktop in front of the user.
constexpr std::string_view sign(HoldKey key, const DesktopWords& words) {
    return key == HoldKey::option ? words.option : words.command;
}
constexpr std::string_view name(HoldKey key, const DesktopWords& words) {
    return key == HoldKey::option ? words.optionName : words.commandName;
}

constexpr std::optional<HoldKey> holdKeyFromRaw(std::string_view raw) {
    for (HoldKey key : allHoldKeys)
        if (rawValue(key) == raw) return key;
    return std::nullopt;
}

}  // namespace pennik
