#include "app/Program.h"

namespace pennik {

Program::Program(const Platform& platform_, Panel& panel, const DesktopMaker& makeDesktop)
    : platform(platform_),
      prefs(platform.defaults),
      log(platform.log),
      desktop_(makeDesktop(prefs, log, images)),
      thumbnails(platform.capture, platform.dispatch, *desktop_, images),
      tap(platform.keys, platform.dispatch, platform.trust, prefs, log),
      switcher(platform, prefs, log, *desktop_, thumbnails, tap, panel) {}

Program::~Program() {
    shutdown();
}

bool Program::launch() {
    switcher.start();
    const bool running = tap.start();
    desktop_->start();
    return running;
}

void Program::shutdown() {
    // No more commands first, so nothing opens the list again behind us.
    tap.stop();
    switcher.dismiss();
    // The rest of the pending work (the desktop's retries and rescans, the
    // thumbnail service's capture after a focus) goes with every other timer.
    // Background jobs hold references to the platform, the log and the
    // system calls: they must have ended before those go.
    platform.dispatch.shutdown();
}

}  // namespace pennik
