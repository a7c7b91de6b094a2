#include "platform/x11/X11Application.h"

#include <unistd.h>

#include <array>

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "app";

}  // namespace

X11Application::X11Application(X11Connection& connection, Log& log)
    : conn_(connection), log_(log) {}

X11Application::~X11Application() {
    if (subscription_) conn_.unsubscribe(subscription_);
    if (window_ != XCB_NONE) {
        xcb_destroy_window(conn_.xcb(), window_);  // gives the selection up
        conn_.flush();
    }
}

void X11Application::log(LogLevel level, const std::string& text) {
    const std::array<LogArg, 1> args{text};
    log_.write(kSubsystem, kCategory, level, "%{public}s", args);
}

bool X11Application::claimSingleInstance() {
    xcb_connection_t* c = conn_.xcb();
    selection_ = conn_.intern("_PENNIK_S" + std::to_string(conn_.screenNumber()));
    reopen_ = conn_.intern("_PENNIK_REOPEN");
    if (selection_ == XCB_ATOM_NONE || reopen_ == XCB_ATOM_NONE) return true;  // no server to ask

    auto owner = [&]() -> xcb_window_t {
        auto r = conn_.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, selection_));
        return r ? r->owner : xcb_window_t{XCB_NONE};
    };
    auto askToReopen = [&](xcb_window_t running) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = running;
        ev.type = reopen_;
        ev.data.data32[0] = static_cast<std::uint32_t>(getpid());
        xcb_send_event(c, 0, running, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        conn_.flush();
        log(LogLevel::defaultLevel, "another instance runs: it was asked to reopen");
        return false;
    };
    if (xcb_window_t running = owner(); running != XCB_NONE) return askToReopen(running);

    if (window_ == XCB_NONE) {
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, conn_.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        subscription_ =
            conn_.subscribe(XCB_CLIENT_MESSAGE, window_, [this](const xcb_generic_event_t& e) {
                const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
                if (m.type != reopen_ || m.format != 32) return;
                log(LogLevel::defaultLevel, "launched again: reopen");
                if (onReopen_) onReopen_();
            });
    }
    xcb_set_selection_owner(c, window_, selection_, XCB_CURRENT_TIME);
    // Two starting at once: the one the server names owner is the instance.
    if (xcb_window_t now = owner(); now != window_)
        return now != XCB_NONE ? askToReopen(now) : true;
    return true;
}

void X11Application::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
}

void X11Application::activate() {
    // The panel never takes the focus, and the settings window is raised by
    // the toolkit when shown: nothing to ask the window manager for.
    const std::array<LogArg, 0> none{};
    log_.write(kSubsystem, kCategory, LogLevel::debug, "activate: nothing to do on X11", none);
}

void X11Application::terminate() {
    if (onTerminate_) onTerminate_();
}

}  // namespace pennik
