#include "app/Program.h"

namespace pennik {

Program::Program(const Platform& platform_, Panel& panel)
    : platform(platform_),
      prefs(platform.defaults),
      log(platform.log),
      calls(platform.symbols, log),
      store(platform, prefs, log, calls, images),
      thumbnails(platform.capture, platform.dispatch, store, images),
      tap(platform.keys, platform.dispatch, platform.accessibility, prefs, log),
      switcher(platform, prefs, log, store, thumbnails, tap, panel) {}

bool Program::launch() {
    switcher.start();
    const bool running = tap.start();
    store.start();
    return running;
}

}  // namespace pennik
