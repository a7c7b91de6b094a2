/*
 * Fills a simulated desktop with a fixed scene: it swaps the first display for one of the given
 * size, adds a second desktop, launches the applications, opens their windows and focuses one.
 */
#include "platform/sim/SimDemo.h"

namespace pennik {

void SimDemo::populate(SimDesktop& desktop, double width, double height) {
    // front() needs at least one display to exist. Only this first one is replaced.
    const CGDirectDisplayID old = desktop.displays().front();
    const CGDirectDisplayID display =
        desktop.addDisplay({.bounds = {0, 0, width, height}, .menuBar = 25, .dock = 0});
    desktop.setMainDisplay(display);
    desktop.removeDisplay(old);
    const SpaceId second = desktop.addSpace(display);

    auto app = [&](const char* name, const char* bundleId) -> SimApp& {
        return desktop.launch({.name = name, .bundleId = bundleId});
    };
    SimApp& kakao = app("카카오톡", "com.kakao.KakaoTalkMac");
    SimApp& safari = app("Safari", "com.apple.Safari");
    SimApp& notes = app("메모", "com.apple.Notes");
    SimApp& terminal = app("Terminal", "com.apple.Terminal");
    SimApp& finder = app("Finder", "com.apple.finder");

    const Rect big{120, 80, 1000, 700}, small{300, 160, 720, 480};
    const WindowId chat = desktop.open(kakao, {.title = "채팅 - 가족", .bounds = small});
    desktop.open(kakao, {.title = "친구", .bounds = {80, 60, 380, 640}});
    desktop.open(safari, {.title = "네이버 뉴스", .bounds = big});
    desktop.open(safari, {.title = "GitHub - pull requests", .bounds = big});
    desktop.open(notes, {.title = "할 일", .bounds = small, .minimized = true});
    desktop.open(terminal, {.title = "bash — 80×24", .bounds = small});
    // The second desktop is not the current one, so this window stays off screen until the display
    // switches to it.
    desktop.open(terminal, {.title = "ssh build", .bounds = small, .spaces = {{second}}});
    desktop.open(finder, {.title = "다운로드", .bounds = small});
    // Neither launching nor opening activates an application, and the window opened after this one
    // took over as its application's key window. Focusing last settles both.
    desktop.focus(chat);
}

}  // namespace pennik
