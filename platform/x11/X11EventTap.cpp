#include "platform/x11/X11EventTap.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11ReplyWait.h"
#include "platform/x11/XcbXkb.h"

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "keys";
constexpr double kReplyTimeout = 0.5;
constexpr double kGrabTimeout = 0.1;  // the keyboard is frozen while this waits

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;

template <class R>
Reply<R> await(xcb_connection_t* c, unsigned int sequence, double timeout = kReplyTimeout) {
    return Reply<R>(x11Await<R>(c, sequence, timeout), &std::free);
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto r = await<xcb_intern_atom_reply_t>(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name).sequence);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

std::unique_ptr<X11EventTap> X11EventTap::create(const std::string& display,
                                                 std::uint64_t eventMask, TapCallback callback,
                                                 Chords chords, Log& log,
                                                 std::vector<std::string>* refused) {
    if (!callback) return nullptr;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        const std::string text = "the key tap cannot reach the X server";
        log.write(kSubsystem, kCategory, LogLevel::error, text, {});
        return nullptr;
    }
    std::unique_ptr<X11EventTap> tap(new X11EventTap(c, eventMask, std::move(callback), log));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < screen; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    tap->root_ = it.data->root;
    if (!tap->setUp(std::move(chords), refused)) return nullptr;
    return tap;
}

X11EventTap::X11EventTap(xcb_connection_t* c, std::uint64_t eventMask, TapCallback callback,
                         Log& log)
    : c_(c),
      mask_(eventMask),
      callback_(std::move(callback)),
      log_(log),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

X11EventTap::~X11EventTap() {
    invalidate();
    if (watchdog_.joinable()) watchdog_.join();
    if (!xcb_connection_has_error(c_)) {
        ungrabChords();
        if (active_) ungrabKeyboard();
        xcb_flush(c_);
    }
    xcb_disconnect(c_);  // the server drops whatever grab is left
    if (wakeFd_ >= 0) close(wakeFd_);
}

void X11EventTap::log(LogLevel level, const std::string& text) {
    const std::array<LogArg, 1> args{text};
    log_.write(kSubsystem, kCategory, level, "%{public}s", args);
}

bool X11EventTap::setUp(Chords chords, std::vector<std::string>* refusedOut) {
    auto xkb = await<xcb_xkb_use_extension_reply_t>(c_, xcb_xkb_use_extension(c_, 1, 0).sequence);
    if (!xkb || !xkb->supported) {
        log(LogLevel::error, "the key tap needs the X keyboard extension (XKB)");
        return false;
    }
    // Repeats as presses without releases in between, so a held key reads
    // as held.
    auto pcf = await<xcb_xkb_per_client_flags_reply_t>(
        c_, xcb_xkb_per_client_flags(c_, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0)
                .sequence);
    if (!pcf || !(pcf->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT))
        log(LogLevel::error, "the X server does not flag auto-repeated keys");
    // A client using XKB hears of keyboard changes through XKB's own events.
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(c_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
    if (auto ext = xcb_get_extension_data(c_, &xcb_xkb_id)) xkbEvent_ = ext->first_event;
    if (!readKeyMap()) {
        log(LogLevel::error, "the key tap could not read the keyboard's layout");
        return false;
    }
    chords_ = std::move(chords);
    grabbed_ = chords_;
    auto refused = grabChords();
    if (!refused.empty()) {
        std::string text = "the key tap could not grab ";
        for (std::size_t i = 0; i < refused.size(); ++i) text += (i ? ", " : "") + refused[i];
        text += ": another client holds it (window manager: " + windowManagerName() + ")";
        log(LogLevel::error, text);
        if (refusedOut) *refusedOut = std::move(refused);
        return false;
    }
    publish();
    return true;
}

bool X11EventTap::readKeyMap() {
    auto map = X11KeyMap::read(c_, kReplyTimeout);
    if (!map) return false;
    map_ = *map;
    // Without the layout's characters keys still type by their place.
    characters_ = X11KeyCharacters::read(c_);
    if (!characters_) log(LogLevel::error, "the key tap could not read the layout's characters");
    return true;
}

std::string X11EventTap::chordName(std::uint16_t extra, std::int64_t key) const {
    std::string name = grabbed_.hold == kFlagAlternate ? "Super" : "Alt";
    if (extra & XCB_MOD_MASK_SHIFT) name += "+Shift";
    if (extra & XCB_MOD_MASK_CONTROL) name += "+Control";
    if (key == 48)
        name += "+Tab";
    else if (key == 50)
        name += "+grave";
    else
        name += "+key " + std::to_string(key);
    return name;
}

std::vector<std::string> X11EventTap::grabChords() {
    ++rounds_;
    const std::uint16_t hold = map_.xModifiers(grabbed_.hold);
    if (hold == 0) return {"the hold key (it has no modifier bit on this keyboard)"};
    std::vector<std::uint16_t> locks{0, XCB_MOD_MASK_LOCK};
    if (const std::uint16_t num = map_.numLockMask()) {
        locks.push_back(num);
        locks.push_back(static_cast<std::uint16_t>(num | XCB_MOD_MASK_LOCK));
    }
    const std::uint16_t extras[] = {0, XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL,
                                    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL};
    struct Sent {
        xcb_void_cookie_t cookie;
        std::uint16_t mods;
        std::uint8_t keycode;
        std::uint16_t extra;
        std::int64_t key;
    };
    std::vector<Sent> sent;
    for (std::int64_t key : grabbed_.keys)
        for (std::uint8_t kc : map_.keycodes(key))
            for (std::uint16_t extra : extras)
                for (std::uint16_t lock : locks) {
                    const auto mods = static_cast<std::uint16_t>(hold | extra | lock);
                    sent.push_back({xcb_grab_key_checked(c_, 0, root_, mods, kc,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                    mods, kc, extra, key});
                }
    // One round trip answers them all: every error is in by its reply.
    auto sync = await<xcb_get_input_focus_reply_t>(c_, xcb_get_input_focus(c_).sequence);
    std::vector<std::string> refused;
    for (const Sent& s : sent) {
        xcb_generic_error_t* e = sync ? xcb_request_check(c_, s.cookie) : nullptr;
        if (!sync) xcb_discard_reply(c_, s.cookie.sequence);
        if (!e && sync) {
            grabs_.emplace_back(s.mods, s.keycode);
            continue;
        }
        const std::string name = sync ? chordName(s.extra, s.key) : "the chords (no answer)";
        if (std::find(refused.begin(), refused.end(), name) == refused.end())
            refused.push_back(name);
        std::free(e);
    }
    return refused;
}

void X11EventTap::ungrabChords() {
    for (auto [mods, kc] : grabs_) xcb_ungrab_key(c_, kc, root_, mods);
    grabs_.clear();
}

bool X11EventTap::grabKeyboard() {
    // Synchronous: after each key the keyboard waits for this tap's answer,
    // so the key that closes the list can still be replayed to the client
    // and nothing typed after it slips in here.
    auto r = await<xcb_grab_keyboard_reply_t>(
        c_,
        xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)
            .sequence,
        kGrabTimeout);
    active_ = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    if (active_) xcb_allow_events(c_, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
    return active_;
}

void X11EventTap::ungrabKeyboard() {
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    active_ = false;
    // Releases now go to the focused client: what is down is no longer known.
    std::fill(down_.begin(), down_.end(), false);
}

void X11EventTap::publish() {
    std::lock_guard lock(mu_);
    grabCount_ = grabs_.size();
    holdsKeyboard_ = active_;
    grabRounds_ = rounds_;
}

std::uint64_t X11EventTap::grabRounds() const {
    std::lock_guard lock(mu_);
    return grabRounds_;
}

std::size_t X11EventTap::grabCount() const {
    std::lock_guard lock(mu_);
    return grabCount_;
}

bool X11EventTap::holdsKeyboard() const {
    std::lock_guard lock(mu_);
    return holdsKeyboard_;
}

std::string X11EventTap::windowManagerName() {
    const xcb_atom_t check = intern(c_, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t name = intern(c_, "_NET_WM_NAME");
    auto w = await<xcb_get_property_reply_t>(
        c_, xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1).sequence);
    if (!w || w->format != 32 || xcb_get_property_value_length(w.get()) < 4) return "unknown";
    const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(w.get()));
    auto n = await<xcb_get_property_reply_t>(
        c_, xcb_get_property(c_, 0, wm, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64).sequence);
    if (!n || n->format != 8 || xcb_get_property_value_length(n.get()) == 0) return "unknown";
    return std::string(static_cast<const char*>(xcb_get_property_value(n.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(n.get())));
}

void X11EventTap::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void X11EventTap::enable(bool on) {
    std::lock_guard lock(mu_);
    enabled_ = on;
    wake();
}

void X11EventTap::invalidate() {
    std::lock_guard lock(mu_);
    invalid_ = true;
    cv_.notify_all();
    wake();
}

void X11EventTap::setListOpen(bool open) {
    std::lock_guard lock(mu_);
    listOpen_ = open;
    wake();
}

void X11EventTap::setChords(Chords chords) {
    std::lock_guard lock(mu_);
    chords_ = std::move(chords);
    chordsChanged_ = true;
    wake();
}

void X11EventTap::reconcile() {
    bool wantOpen, enabled, regrab = remap_;
    {
        std::lock_guard lock(mu_);
        wantOpen = listOpen_;
        enabled = enabled_;
        if (chordsChanged_) {
            grabbed_ = chords_;
            chordsChanged_ = false;
            regrab = true;
        }
    }
    if (remap_) {
        remap_ = false;
        if (!readKeyMap()) log(LogLevel::error, "the key tap could not re-read the keyboard");
    }
    if (enabled != grabbedEnabled_) regrab = true;
    if (regrab) {
        ungrabChords();
        if (enabled) {
            auto refused = grabChords();
            if (!refused.empty()) {
                std::string text = "the key tap could not grab ";
                for (std::size_t i = 0; i < refused.size(); ++i)
                    text += (i ? ", " : "") + refused[i];
                text += ": another client holds it (window manager: " + windowManagerName() + ")";
                log(LogLevel::error, text);
            }
        }
        grabbedEnabled_ = enabled;
    }
    if (!enabled || !wantOpen) {
        if (active_) {
            // Closed from outside, between two keys, or with one on its way
            // here: the server may have sent the next key under the grab and
            // be waiting for the answer. A replay hands that key to the
            // client and ends the grab; when none waits it does nothing and
            // the ungrab ends the grab.
            xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
            ungrabKeyboard();
        }
    } else if (!active_ && !grabKeyboard()) {  // a list opened without a chord's key
        log(LogLevel::error, "the key tap could not take the keyboard for the open list");
    }
    xcb_flush(c_);
    publish();
}

void X11EventTap::onKey(const xcb_key_press_event_t& ev, bool press) {
    if (keyTime_) keyTime_->store(ev.time, std::memory_order_release);
    const std::uint8_t kc = ev.detail;
    const std::uint16_t bits = map_.modifierBits(kc);
    const std::uint16_t meaningful =
        static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK |
                                   map_.commandMask() | map_.optionMask());
    // A press while the tap does not hold the keyboard came through a chord's
    // grab: the keyboard is frozen until it is answered.
    const bool frozen = press && !active_;
    std::uint32_t type;
    KeyEvent event;
    event.keyCode = map_.virtualKey(kc);
    if (bits & meaningful) {
        // The event's state is from before it: the flags after it are the news.
        const auto after =
            static_cast<std::uint16_t>(press ? (ev.state | bits) : (ev.state & ~bits));
        type = kFlagsChanged;
        event.flags = map_.flags(after);
    } else {
        type = press ? kKeyDown : kKeyUp;
        event.flags = map_.flags(ev.state);
        event.autorepeat = press && down_[kc];
        down_[kc] = press;
        if (press && characters_) event.character = characters_->character(kc, ev.state);
    }
    bool pass = true;
    if (type < 64 && (mask_ & (std::uint64_t{1} << type))) {
        {
            std::lock_guard lock(mu_);
            inCallback_ = true;
            answeredByWatchdog_ = false;
            callbackDeadline_ = now() + kAnswerBound;
            cv_.notify_all();
        }
        pass = callback_(type, event);
        bool late;
        {
            std::lock_guard lock(mu_);
            inCallback_ = false;
            late = answeredByWatchdog_;
        }
        if (late) {
            // The watchdog answered and dropped every grab. As on the Mac, a
            // tap that timed out is disabled until its callback re-enables it.
            grabs_.clear();
            active_ = false;
            std::fill(down_.begin(), down_.end(), false);
            {
                std::lock_guard lock(mu_);
                enabled_ = false;
            }
            grabbedEnabled_ = false;
            callback_(kTapDisabledByTimeout, KeyEvent{});
            reconcile();
            return;
        }
    }
    bool open;
    {
        std::lock_guard lock(mu_);
        open = listOpen_ && enabled_;
    }
    if (frozen) {
        // Through a chord's grab.
        // Answered with the key's own time: should it have come under an
        // old grab after all, the answer cannot release a later chord.
        if (pass) {
            xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, ev.time);
            down_[kc] = false;  // its release goes to the client
        } else if (open) {
            // Take the keyboard before letting it go on, so the keys queued
            // behind this one (a quick release of the hold key) come here.
            if (!grabKeyboard()) xcb_allow_events(c_, XCB_ALLOW_ASYNC_KEYBOARD, ev.time);
        } else {
            xcb_allow_events(c_, XCB_ALLOW_ASYNC_KEYBOARD, ev.time);
        }
    } else if (active_) {
        // Through the list's grab: the keyboard waits for this answer.
        if (open) {
            xcb_allow_events(c_, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
        } else if (pass) {
            // The key that closed the list is the client's (the hold key's
            // release): replaying it also ends the grab.
            xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
            active_ = false;
            std::fill(down_.begin(), down_.end(), false);
        } else {
            ungrabKeyboard();
        }
    }
    xcb_flush(c_);
    answers_.fetch_add(1, std::memory_order_release);
    reconcile();
}

void X11EventTap::watch() {
    std::unique_lock lock(mu_);
    while (!invalid_ && !stopWatch_) {
        if (!inCallback_ || answeredByWatchdog_) {
            cv_.wait(lock);
            continue;
        }
        const double left = callbackDeadline_ - now();
        if (left > 0) {
            cv_.wait_for(lock, std::chrono::duration<double>(left));
            continue;
        }
        // Answer for the stalled decision and let go of everything, so no
        // chord can freeze the keyboard again until the callback is back.
        answeredByWatchdog_ = true;
        xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        xcb_ungrab_key(c_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        lock.unlock();
        log(LogLevel::error, "a key decision did not come back in time: the key was passed on");
        lock.lock();
    }
}

void X11EventTap::drain() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> ev(raw, &std::free);
        const std::uint8_t type = raw->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            onKey(*reinterpret_cast<xcb_key_press_event_t*>(raw), type == XCB_KEY_PRESS);
        } else if (type == XCB_MAPPING_NOTIFY) {
            auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(raw);
            if (m->request != XCB_MAPPING_POINTER) remap_ = true;
        } else if (xkbEvent_ != 0 && type == xkbEvent_) {
            remap_ = true;  // a new keyboard or a new key map
        }
        if (remap_) reconcile();
    }
}

void X11EventTap::run() {
    {
        std::lock_guard lock(mu_);
        if (invalid_) return;
        stopWatch_ = false;
    }
    watchdog_ = std::thread([this] { watch(); });
    for (;;) {
        {
            std::lock_guard lock(mu_);
            if (invalid_) break;
        }
        reconcile();
        drain();
        if (xcb_connection_has_error(c_)) {
            // When the whole server went, the program's own connection says
            // so in its one line and ends the program, stopping this tap on
            // the way: the line here is for this connection alone breaking,
            // so it waits for that verdict first, a bounded while.
            std::unique_lock lock(mu_);
            if (!cv_.wait_for(lock, std::chrono::duration<double>(kServerLossBound),
                              [&] { return invalid_; })) {
                lock.unlock();
                log(LogLevel::error, "the key tap lost its connection to the X server");
                lock.lock();
                cv_.wait(lock, [&] { return invalid_; });
            }
            break;
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] ssize_t r = read(wakeFd_, &n, sizeof n);
        }
    }
    {
        std::lock_guard lock(mu_);
        stopWatch_ = true;
        cv_.notify_all();
    }
    if (watchdog_.joinable()) watchdog_.join();
    if (!xcb_connection_has_error(c_)) {
        ungrabChords();
        if (active_) ungrabKeyboard();
        xcb_flush(c_);
    }
    publish();
}

}  // namespace pennik
