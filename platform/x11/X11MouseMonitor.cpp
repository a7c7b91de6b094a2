#include "platform/x11/X11MouseMonitor.h"

#include <unistd.h>
#include <xcb/xinput.h>

namespace pennik {

class X11MouseMonitor::Handle : public Cancellable {
  public:
    Handle(X11MouseMonitor& owner, std::uint64_t id)
        : owner_(&owner), alive_(owner.alive_), id_(id) {}
    void cancel() override {
        if (alive_.lock()) owner_->remove(id_);
    }

  private:
    X11MouseMonitor* owner_;
    std::weak_ptr<bool> alive_;
    std::uint64_t id_;
};

X11MouseMonitor::X11MouseMonitor(X11Connection& connection, Dispatch& dispatch)
    : conn_(connection), dispatch_(dispatch) {}

X11MouseMonitor::~X11MouseMonitor() {
    if (subscription_) conn_.unsubscribe(subscription_);
}

TaskHandle X11MouseMonitor::addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) {
    if (!selected_ && conn_.extensions().xinput) {
        // Raw presses on the root, for every master device: seen, never taken.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        // Checked, so the server takes presses from here on before the panel
        // this is for can be seen (and clicked) on another connection.
        conn_.check(xcb_input_xi_select_events_checked(conn_.xcb(), conn_.root(), 1, &select.head));
        subscription_ =
            conn_.subscribeGeneric(conn_.extensions().xinputOpcode, XCB_INPUT_RAW_BUTTON_PRESS,
                                   [this](const xcb_generic_event_t& e) { onRawPress(e); });
        selected_ = true;
    }
    const std::uint64_t id = nextId_++;
    monitors_[id] = {mask, std::move(handler)};
    return std::make_shared<Handle>(*this, id);
}

void X11MouseMonitor::remove(std::uint64_t id) {
    monitors_.erase(id);
}

bool X11MouseMonitor::onOwnWindow() {
    // From the top-level window under the pointer down to the client window
    // in its frame: the first with a process id says whose it is.
    xcb_connection_t* c = conn_.xcb();
    xcb_window_t w = conn_.root();
    const xcb_atom_t pidAtom = conn_.atom(X11Atom::_NET_WM_PID);
    for (int depth = 0; depth < 6; ++depth) {
        auto pointer = conn_.reply(xcb_query_pointer_reply, xcb_query_pointer(c, w));
        if (!pointer || pointer->child == XCB_NONE) return false;
        w = pointer->child;
        auto pid = conn_.reply(xcb_get_property_reply,
                               xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
            return *static_cast<std::uint32_t*>(xcb_get_property_value(pid.get())) ==
                   static_cast<std::uint32_t>(getpid());
    }
    return false;
}

void X11MouseMonitor::onRawPress(const xcb_generic_event_t& event) {
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    std::uint64_t bit = 0;
    if (raw.detail == 1) bit = kMouseLeftDown;
    if (raw.detail == 3) bit = kMouseRightDown;
    if (bit == 0) return;
    bool wanted = false;
    for (auto& [id, m] : monitors_) wanted = wanted || (m.mask & bit);
    if (!wanted || onOwnWindow()) return;
    // Each handler from the main queue, as the platform calls monitors; one
    // that was removed in the meantime is not called.
    for (auto& [id, m] : monitors_) {
        if (!(m.mask & bit)) continue;
        dispatch_.async([this, alive = std::weak_ptr<bool>(alive_), id = id] {
            if (!alive.lock()) return;
            auto it = monitors_.find(id);
            if (it != monitors_.end()) it->second.handler();
        });
    }
}

}  // namespace pennik
