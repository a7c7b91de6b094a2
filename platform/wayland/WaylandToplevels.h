#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct wl_output;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace pennik {

class WaylandConnection;

// The compositor's toplevels as foreign-toplevel management describes them, kept on the main
// thread. Each handle gets a number of its own for the desktop seam; what a handle tells
// (title, app id, states, outputs, parent) is gathered until its `done` and taken in at once.
// A toplevel is known from its first `done` on and forgotten at `closed`.
//
// Applications: the protocol names no process, so each distinct app id gets a number of its
// own, from kFirstAppNumber up (above any Linux process id, never 0); a toplevel without an
// app id is an application of its own.
//
// Recency, front first: the toplevel that becomes activated goes to the front, as does one
// the program focuses (used()); one that appears goes to the front too, so that behind the
// window in front come the windows that appeared since. The toplevels found at the start come
// in the order the compositor tells them (wlroots tells its newest first), the activated one
// in front. Every event costs at most a logarithm of the
// count of toplevels.
//
// The events reach it from the listeners (connect()); tests and benchmarks call the same
// entry points with handles of null.
class WaylandToplevels {
  public:
    static constexpr std::int32_t kFirstAppNumber = 1 << 30;

    struct State {
        std::string title;
        std::string appId;
        bool minimized = false, activated = false, maximized = false, fullscreen = false;
        std::vector<wl_output*> outputs;  // the outputs it shows on, in the order entered
        std::uint32_t parent = 0;         // the toplevel it belongs to; 0 when none
        friend bool operator==(const State&, const State&) = default;
    };
    struct Toplevel {
        WaylandToplevels* owner = nullptr;
        std::uint32_t id = 0;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        State now;                  // as of the last done
        State next;                 // what came since
        bool shown = false;         // a done has come
        std::int32_t app = 0;       // the application's number
        std::uint64_t arrival = 0;  // the batch of its first done; 0: known at the start
        std::int64_t stamp = 0;     // its place in the recency
    };
    // What one done or closed changed.
    struct Changes {
        std::optional<std::uint32_t> appeared;
        std::optional<std::uint32_t> gone;
        std::optional<std::uint32_t> activated;  // became the activated toplevel
        std::int32_t goneApp = 0;                // the gone one's application, when it had no other
        bool any = false;
    };

    WaylandToplevels() = default;
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Starts listening to the manager on this connection (main thread); the toplevels come
    // with the next dispatch. False when the compositor offers no manager.
    bool connect(WaylandConnection& connection);

    // The events, as the listeners give them.
    std::uint32_t toplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void title(std::uint32_t id, const char* title);
    void appId(std::uint32_t id, const char* appId);
    void state(std::uint32_t id, std::span<const std::uint32_t> states);
    void outputEnter(std::uint32_t id, wl_output* output);
    void outputLeave(std::uint32_t id, wl_output* output);
    void parent(std::uint32_t id, std::uint32_t parent);
    void done(std::uint32_t id);
    void closed(std::uint32_t id);
    void finished();

    // After every done or closed that changed something, inside the call.
    std::function<void(const Changes&)> onChanged;

    // The toplevels known so far become those known at the start (arrival 0); those that come
    // from now on are new.
    void markStart();

    const Toplevel* find(std::uint32_t id) const;
    // The toplevel whose handle this is; nothing when it is not one of these.
    static const Toplevel* of(zwlr_foreign_toplevel_handle_v1* handle);
    // The activated toplevel; 0 when none is.
    std::uint32_t activated() const { return activated_; }
    // The first output the activated toplevel shows on; null when none is or it is on none.
    wl_output* activatedOutput() const;
    std::size_t size() const { return shownCount_; }
    // Front first, each known toplevel once; `visit` returns false to stop.
    void eachByRecency(const std::function<bool(const Toplevel&)>& visit) const;
    // An application's toplevels, in no order; null when it has none.
    const std::unordered_set<std::uint32_t>* ofApp(std::int32_t app) const;
    // The app id an application's number stands for (empty for one without an app id).
    std::optional<std::string> appIdOf(std::int32_t app) const;
    std::uint64_t batches() const { return batches_; }
    bool isFinished() const { return finished_; }

    // The live handles, for requests sent from another thread (a focus decided on the key
    // tap's): such a request goes out under the lock while its toplevel is still there, and
    // closed() destroys a handle under it.
    struct Handles {
        std::mutex mutex;
        std::unordered_map<std::uint32_t, zwlr_foreign_toplevel_handle_v1*> live;
    };
    const std::shared_ptr<Handles>& handles() const { return handles_; }

    // Moves a toplevel to the front, or to the back, of the recency.
    void used(std::uint32_t id);
    void sentBack(std::uint32_t id);

  private:
    Toplevel* get(std::uint32_t id);
    std::int32_t numberFor(const Toplevel& t);
    void place(Toplevel& t, std::int64_t stamp);

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::uint32_t nextId_ = 1;
    std::unordered_map<std::uint32_t, Toplevel> toplevels_;  // stable addresses: listener data
    std::map<std::int64_t, std::uint32_t, std::greater<>> recency_;  // stamp -> id, front first
    std::int64_t top_ = 0, bottom_ = 0;
    std::unordered_map<std::int32_t, std::unordered_set<std::uint32_t>> byApp_;
    std::unordered_map<std::string, std::int32_t> appNumbers_;
    std::unordered_map<std::int32_t, std::string> appIds_;
    std::int32_t nextApp_ = kFirstAppNumber;
    std::uint32_t activated_ = 0;
    std::size_t shownCount_ = 0;
    std::uint64_t batches_ = 0;
    bool finished_ = false;
    bool started_ = false;  // markStart() came: new toplevels go to the front
    std::shared_ptr<Handles> handles_ = std::make_shared<Handles>();
};

}  // namespace pennik
