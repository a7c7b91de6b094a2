// Reading .desktop entries: every name an application goes by, from the main group only.
#include "platform/linux/DesktopEntries.h"

#include <gtest/gtest.h>

#include <string>

namespace pennik {
namespace {

// Hands literal entry text to DesktopEntries::parse and checks the fields of what it returns. The
// text mixes in a comment line, a group header ending in CRLF and spaces around an equals sign,
// none of which may change the values read. The action group at the end repeats Name and
// GenericName, so a parser that kept reading past the main group would return "New Window" instead
// of "Terminal".
TEST(DesktopEntries, EveryNameOfTheMainGroup) {
    const auto e = DesktopEntries::parse("org.gnome.Terminal",
                                         "# a comment\n"
                                         "[Desktop Entry]\r\n"
                                         "Type=Application\n"
                                         "Name = Terminal\n"
                                         "Name[de]=Terminal (de)\n"
                                         "Name[ko_KR]=단말기\n"
                                         "Name[ko]=터미널\n"
                                         "GenericName=Terminal Emulator\n"
                                         "GenericName[ko_KR]=터미널 에뮬레이터\n"
                                         "Exec=\"/usr/bin/gnome-terminal\" --window\n"
                                         "StartupWMClass=Gnome-terminal\n"
                                         "[Desktop Action new-window]\n"
                                         "Name=New Window\n"
                                         "GenericName=Window\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Terminal");
    EXPECT_EQ(e->koreanName, "터미널");  // [ko] wins over [ko_KR] in either order
    EXPECT_EQ(e->genericName, "Terminal Emulator");
    EXPECT_EQ(e->koreanGenericName, "터미널 에뮬레이터");  // [ko_KR] when there is no [ko]
    // The program is the first word of Exec without its quotes, folder or arguments:
    // "/usr/bin/gnome-terminal" --window gives gnome-terminal.
    EXPECT_EQ(e->program, "gnome-terminal");
    EXPECT_EQ(e->wmClass, "Gnome-terminal");
}

TEST(DesktopEntries, OnlyShownApplicationsWithANameAreEntries) {
    struct Case {
        const char* text;
        bool entry;
    };
    // Each rejected text differs from the accepted first one in a single respect, so a failure
    // points at one rule.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Zoom\n", true},
        {"[Desktop Entry]\nType=Link\nName=Zoom\n", false},
        {"[Desktop Entry]\nType=Application\nName=Zoom\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nGenericName=Video Calls\n", false},
        {"[Other]\nType=Application\nName=Zoom\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntries::parse("x", c.text).has_value(), c.entry) << c.text;
    // A bad byte in a name is replaced, never passed on.
    const auto bad = DesktopEntries::parse(
        "x", "[Desktop Entry]\nType=Application\nName=Zoom\nGenericName=Vid\xFF\n");
    ASSERT_TRUE(bad);
    // The byte 0xFF can't occur in valid UTF-8; it becomes U+FFFD and the letters before it stay.
    EXPECT_EQ(bad->genericName, "Vid\uFFFD");
}

}  // namespace
}  // namespace pennik
