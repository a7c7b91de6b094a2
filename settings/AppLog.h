#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Log.h"

namespace pennik {

// The program's one logger, `appLog`: every line goes to the unified log under
// the bundle identifier and the category "app".
class AppLog {
  public:
    explicit AppLog(Log& log) : log_(log) {}

    template <class... A>
    void log(LogLevel level, std::string_view format, A&&... args) const {
        const std::array<LogArg, sizeof...(A)> converted{toArg(std::forward<A>(args))...};
        write(level, format, converted);
    }
    template <class... A>
    void notice(std::string_view format, A&&... args) const {
        log(LogLevel::defaultLevel, format, std::forward<A>(args)...);
    }
    template <class... A>
    void error(std::string_view format, A&&... args) const {
        log(LogLevel::error, format, std::forward<A>(args)...);
    }

  private:
    // Booleans go as 0/1 so that %{bool}d reads them as the platform does.
    template <class T>
    static LogArg toArg(T&& value) {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            return std::int64_t{value ? 1 : 0};
        } else if constexpr (std::signed_integral<U>) {
            return static_cast<std::int64_t>(value);
        } else if constexpr (std::unsigned_integral<U>) {
            return static_cast<std::uint64_t>(value);
        } else if constexpr (std::is_convertible_v<U, const char*> &&
                             !std::is_same_v<U, std::string>) {
            const char* text = value;
            return std::string(text ? text : "(null)");
        } else {
            static_assert(std::is_convertible_v<T, std::string_view>,
                          "log arguments are integers, booleans or texts");
            return std::string(std::string_view(value));
        }
    }

    void write(LogLevel level, std::string_view format, std::span<const LogArg> args) const;

    Log& log_;
};

}  // namespace pennik
