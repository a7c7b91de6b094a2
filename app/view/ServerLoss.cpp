#include "app/view/ServerLoss.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace pennik {
namespace {

std::atomic<ServerLoss*> armed{nullptr};
std::atomic<bool> ending{false};
std::thread::id mainThread;
QtMessageHandler toolkitHandler = nullptr;
std::function<bool()> goneHook;  // set and cleared on the main thread, before and after the loop

void withoutLossReport(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt's Wayland plugin: "The Wayland connection broke. Did the Wayland
    // compositor die?" (or "... experienced a fatal error"), right before it
    // ends the process with a status of its own, without exit's handlers.
    // The end is ours instead, from here: on the main thread at once; on the
    // toolkit's reading thread after a moment for the program's own
    // connection, which tells the main thread, to end it in order.
    if (text.startsWith(QLatin1String("The Wayland connection"))) {
        if (std::this_thread::get_id() != mainThread)
            for (int i = 0; i < 200 && !ending; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ServerLoss* self = armed.load();
        // Inside the release already (the toolkit noticed while the program let go): the
        // line is out.
        if (ending || !self) {
            if (!ending) std::fputs("pennik: the Wayland compositor went away\n", stderr);
            std::fflush(nullptr);
            _exit(ServerLoss::kStatus);
        }
        self->lost();
    }
    // Qt's xcb plugin: "The X11 connection broke: …" or "… (error N). Did the
    // X11 server die?", right before it exits.
    if (ending || text.startsWith(QLatin1String("The X11 connection broke"))) return;
    // Its complaints about the display as the server goes (a shared-memory
    // segment it could not make, say) are the loss itself, which the one
    // line tells: asked of the server on the main thread, where they come.
    if (context.category && std::strcmp(context.category, "qt.qpa.xcb") == 0 && goneHook &&
        std::this_thread::get_id() == mainThread && goneHook())
        return;
    if (toolkitHandler) toolkitHandler(type, context, text);
}

}  // namespace

ServerLoss::ServerLoss(Hooks hooks) : hooks_(std::move(hooks)) {
    // Registered once, late: handlers run in reverse order, so this one runs
    // before what the libraries registered when they started.
    static const bool registered = std::atexit(&ServerLoss::atExit) == 0;
    mainThread = std::this_thread::get_id();
    goneHook = hooks_.gone;
    toolkitHandler = qInstallMessageHandler(&withoutLossReport);
    if (registered) armed = this;
}

ServerLoss::~ServerLoss() {
    ServerLoss* self = this;
    armed.compare_exchange_strong(self, nullptr);
    qInstallMessageHandler(toolkitHandler);
    goneHook = nullptr;
}

void ServerLoss::lost() {
    end();
}

void ServerLoss::end() {
    if (!ending.exchange(true)) {
        if (hooks_.say) hooks_.say();
        // The program's state is the main thread's; elsewhere the line is all.
        if (hooks_.release && std::this_thread::get_id() == mainThread) hooks_.release();
    }
    std::fflush(nullptr);
    // Not exit(): its handlers and destructors would take the toolkit down
    // on the dead display.
    _exit(kStatus);
}

void ServerLoss::fatal() {
    if (ServerLoss* self = armed.load()) self->end();
    if (!ending) std::fputs("pennik: the X server went away\n", stderr);
    std::fflush(nullptr);
    _exit(kStatus);
}

void ServerLoss::atExit() {
    ServerLoss* self = armed.load();
    if (!self) return;
    // exit() again from inside the release: the line is out, end here.
    if (ending) _exit(kStatus);
    if (self->hooks_.gone && self->hooks_.gone()) self->end();
}

}  // namespace pennik
