/*
 * Supplies the two fixed vocabularies, one with Mac key signs and one with PC key names, and joins
 * keys into a chord. Both tables are built on first use and handed out by reference for the rest
 * of the run. Their views point at string literals, so nothing they refer to expires.
 */
#include "platform/DesktopWords.h"

namespace pennik {

std::string DesktopWords::chord(std::initializer_list<std::string_view> keys) const {
    std::string out;
    for (std::string_view key : keys) {
        // The separator goes in only once there is text before it, so no chord starts with one:
        // Alt and Tab give "Alt+Tab" with the PC table, while the Mac's empty join gives "⌘Tab".
        if (!out.empty()) out += join;
        out += key;
    }
    return out;
}

const DesktopWords& DesktopWords::mac() {
    // Designated initializers must keep the order in which the struct declares its fields.
    static const DesktopWords words{
        .command = "⌘",
        .option = "⌥",
        .control = "⌃",
        .shift = "⇧",
        .join = "",
        .commandName = "Command(⌘)",
        .optionName = "Option(⌥)",
        .closeKey = "Delete(⌫)",
        .tagline = "맥에서도 윈도우처럼 창 하나하나를 바꿉니다.",
        .holdKeys = "윈도우 키보드의 Alt 자리는 맥의 Command(⌘)입니다.",
        .picturesKept = "그림은 이 맥의 메모리에만 두고 저장하지 않습니다.",
        .allComeBack = "끄면 맥처럼 모든 창이 함께 돌아옵니다.",
        .otherDesktops = "전체 화면으로 쓰는 앱도 함께 보입니다.",
        .atLogin = "맥을 켜면 바로 쓸 수 있습니다.",
    };
    return words;
}

// As Linux desktops write keys: names joined by "+", Super for the key with
// the Windows logo. Delete closes whether or not something was typed.
const DesktopWords& DesktopWords::pc() {
    static const DesktopWords words{
        .command = "Alt",
        .option = "Super",
        .control = "Ctrl",
        .shift = "Shift",
        .join = "+",
        .commandName = "Alt",
        .optionName = "Super",
        .closeKey = "Delete",
        .tagline = "창 하나하나를 미리 보며 키보드로 바꿉니다.",
        .holdKeys = "Alt는 스페이스바 옆의 키, Super는 윈도우 로고가 있는 키입니다.",
        .picturesKept = "그림은 이 컴퓨터의 메모리에만 두고 저장하지 않습니다.",
        .allComeBack = "끄면 모든 창이 함께 돌아옵니다.",
        .otherDesktops = "다른 가상 데스크탑에 둔 창도 함께 보입니다.",
        .atLogin = "로그인하면 바로 쓸 수 있습니다.",
    };
    return words;
}

}  // namespace pennik
