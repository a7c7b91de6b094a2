/*
 * Turns a command into one line of readable text. describe() visits the variant with Describer,
 * which needs an overload for every case, so a case added without one does not compile; the stream
 * operator writes the same text.
 */
#include "input/Command.h"

#include <ostream>

namespace pennik {

namespace {

std::string hex(char32_t c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Starts at the highest digit wanted: four digits up to U+FFFF, six above. 0xE9 gives 00E9 and
    // 0x1F600 gives 01F600.
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        out += digits[(c >> shift) & 0xF];
    return out;
}

const char* flag(bool on) {
    return on ? "true" : "false";
}

struct Describer {
    std::string operator()(const Command::Open& o) const {
        return std::string("open(backward: ") + flag(o.backward) + ", sameApp: " + flag(o.sameApp) +
               ", sticky: " + flag(o.sticky) + ")";
    }
    std::string operator()(const Command::Backspace& b) const {
        return std::string("backspace(repeated: ") + flag(b.repeated) + ")";
    }
    std::string operator()(const Command::Type& t) const {
        std::string out = "type(";
        // A zero letter is left out, as appending it would put a NUL into the text.
        if (t.c) out += t.c;
        // The character is shown only where it differs from the letter: q with U+0071 gives
        // type(q), q with U+0061 gives type(q, U+0061), and no letter with U+00E9 gives
        // type(U+00E9).
        if (t.character && t.character != static_cast<unsigned char>(t.c)) {
            if (t.c) out += ", ";
            out += "U+" + hex(t.character);
        }
        return out + ")";
    }
    std::string operator()(const Command::Number& n) const {
        return "number(" + std::to_string(n.n) + ")";
    }
    std::string operator()(const Command::Next&) const { return "next"; }
    std::string operator()(const Command::Previous&) const { return "previous"; }
    std::string operator()(const Command::Left&) const { return "left"; }
    std::string operator()(const Command::Right&) const { return "right"; }
    std::string operator()(const Command::Up&) const { return "up"; }
    std::string operator()(const Command::Down&) const { return "down"; }
    std::string operator()(const Command::Pick&) const { return "pick"; }
    std::string operator()(const Command::Cancel&) const { return "cancel"; }
    std::string operator()(const Command::Release&) const { return "release"; }
    std::string operator()(const Command::Close&) const { return "close"; }
};

}  // namespace

std::string describe(const Command& command) {
    return std::visit(Describer{}, command.value);
}

std::ostream& operator<<(std::ostream& out, const Command& command) {
    return out << describe(command);
}

}  // namespace pennik
