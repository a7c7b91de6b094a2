#pragma once

#include <iosfwd>
#include <string>
#include <type_traits>
#include <variant>

namespace pennik {

// What the key tap asks of the switcher. A plain value: fourteen cases, the
// first four with a payload.
struct Command {
    struct Open {
        bool backward = false;  // start at the last tile (Shift held)
        bool sameApp = false;   // only the front application's windows
        bool sticky = false;    // stays open after the hold key is released
        bool operator==(const Open&) const = default;
    };
    struct Backspace {
        bool repeated = false;
        bool operator==(const Backspace&) const = default;
    };
    struct Type {
        // The key's letter by its place on a US board (a-z), 0 when it has none; and the
        // character the layout gives it, 0 when the layout is not known.
        char c = 'a';
        char32_t character = 0;
        bool operator==(const Type&) const = default;
    };
    struct Number {
        int n = 1;  // always 1-9
        bool operator==(const Number&) const = default;
    };
    struct Next {
        bool operator==(const Next&) const = default;
    };
    struct Previous {
        bool operator==(const Previous&) const = default;
    };
    struct Left {
        bool operator==(const Left&) const = default;
    };
    struct Right {
        bool operator==(const Right&) const = default;
    };
    struct Up {
        bool operator==(const Up&) const = default;
    };
    struct Down {
        bool operator==(const Down&) const = default;
    };
    struct Pick {
        bool operator==(const Pick&) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    struct Release {
        bool operator==(const Release&) const = default;
    };
    struct Close {
        bool operator==(const Close&) const = default;
    };

    using Value = std::variant<Open, Backspace, Type, Number, Next, Previous, Left, Right, Up, Down,
                               Pick, Cancel, Release, Close>;

    Value value;

    // Any one case converts to a command: Command{Command::Next{}}.
    template <class Case>
    requires std::is_constructible_v<Value, Case>
    constexpr Command(Case c) : value(c) {}

    static constexpr Command open(bool backward, bool sameApp, bool sticky) {
        return Open{backward, sameApp, sticky};
    }
    static constexpr Command backspace(bool repeated) { return Backspace{repeated}; }
    static constexpr Command type(char c, char32_t character = 0) { return Type{c, character}; }
    static constexpr Command number(int n) { return Number{n}; }
    static constexpr Command next() { return Next{}; }
    static constexpr Command previous() { return Previous{}; }
    static constexpr Command left() { return Left{}; }
    static constexpr Command right() { return Right{}; }
    static constexpr Command up() { return Up{}; }
    static constexpr Command down() { return Down{}; }
    static constexpr Command pick() { return Pick{}; }
    static constexpr Command cancel() { return Cancel{}; }
    static constexpr Command release() { return Release{}; }
    static constexpr Command close() { return Close{}; }

    template <class Case>
    constexpr bool holds() const {
        return std::holds_alternative<Case>(value);
    }
    // The payload of one case, or null when the command is another case.
    template <class Case>
    constexpr const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const Command&) const = default;
};

// "open(backward: true, sameApp: false, sticky: false)", "type(q)", "next", ...
std::string describe(const Command& command);
std::ostream& operator<<(std::ostream& out, const Command& command);

}  // namespace pennik
