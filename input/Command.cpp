#include "input/Command.h"

#include <ostream>

namespace pennik {

namespace {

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
        return std::string("type(") + t.c + ")";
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
