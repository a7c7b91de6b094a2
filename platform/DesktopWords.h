#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pennik {

// How the user of one desktop calls its keys and the computer itself: the
// Mac's signs and "the Mac", or a PC keyboard's names and "this computer".
// The backend gives them; the shell says what it says in them and never asks
// which desktop it runs on. Korean is the language either way.
struct DesktopWords {
    // Keys as a chord writes them, and what goes between two of them: ⌃⌘Tab
    // on the Mac, Ctrl+Alt+Tab on a PC.
    std::string_view command;  // the hold key stored as "command" (Alt on a PC)
    std::string_view option;   // the hold key stored as "option" (Super on a PC)
    std::string_view control;
    std::string_view shift;
    std::string_view join;
    // The hold keys as a sentence names them.
    std::string_view commandName;
    std::string_view optionName;
    std::string_view closeKey;  // the key that closes the chosen window

    // Sentences that speak of the computer or its keyboard.
    std::string_view tagline;        // what the program does, under its name
    std::string_view holdKeys;       // where the hold keys sit on the keyboard
    std::string_view picturesKept;   // where the window pictures stay
    std::string_view allComeBack;    // a pick from the shown desktop with "alone" off
    std::string_view otherDesktops;  // what the other desktops' windows include
    std::string_view atLogin;        // what starting at login gives

    // The keys as one chord: chord({"⌘", "Tab"}) is ⌘Tab on the Mac.
    std::string chord(std::initializer_list<std::string_view> keys) const;

    static const DesktopWords& mac();
    static const DesktopWords& pc();
};

}  // namespace pennik
