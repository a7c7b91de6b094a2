#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/SymbolSource.h"

namespace pennik {

// Process serial numbers for backends that number processes by their pid:
// the pid, offset so that no serial is zero, in the low four bytes. Any
// thread.
inline constexpr std::uint32_t kSerialBase = 0x10000;

inline ProcessSerialNumber serialOf(std::int32_t pid) {
    ProcessSerialNumber psn{};
    std::uint32_t low = kSerialBase + static_cast<std::uint32_t>(pid);
    std::memcpy(psn.data() + 4, &low, 4);
    return psn;
}

// The pid a serial from serialOf stands for; nothing for any other bytes.
inline std::optional<std::int32_t> pidOf(const ProcessSerialNumber* psn) {
    if (!psn) return std::nullopt;
    std::uint32_t high, low;
    std::memcpy(&high, psn->data(), 4);
    std::memcpy(&low, psn->data() + 4, 4);
    if (high != 0 || low < kSerialBase) return std::nullopt;
    return static_cast<std::int32_t>(low - kSerialBase);
}

}  // namespace pennik
