#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pennik {

// What the window manager's own configuration binds of the chords that open a list.
// Some window managers take their chords through grabs beside which the key source's
// own grabs still succeed (XInput 2), so their configuration is the only way to know.
struct WindowManagerChords {
    std::string windowManager;       // as the user knows it ("Openbox"); empty: none or unknown
    std::vector<std::string> bound;  // bound now, named as KeySource::refusedChords names them
    bool canFree = false;            // this program knows how to free them its own way
    bool freedByUs = false;          // a change of ours is in place and can be given back
    std::string changed;             // what that change was, for the user and the log
    friend bool operator==(const WindowManagerChords&, const WindowManagerChords&) = default;
};

// The one way out the user can ask for: free the chords the window manager's own way
// (its configuration, then its reload), and give exactly that change back later. Nothing
// here changes anything unless free() or giveBack() is called. Every call may read files
// and run the window manager's tools: a background job, never the main thread.
class WindowManagerKeys {
  public:
    struct Outcome {
        bool ok = false;
        std::string what;  // what was changed, or why nothing was
    };
    virtual ~WindowManagerKeys() = default;
    // The chords are the hold key's flag bit with each trigger key (virtual key codes),
    // as KeySource::setTriggers takes them.
    virtual WindowManagerChords read(std::uint64_t holdFlag,
                                     const std::vector<std::int64_t>& keys) = 0;
    // Keeps what it changed, across restarts, so that giveBack() undoes just that.
    virtual Outcome free(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) = 0;
    virtual Outcome giveBack() = 0;
};

// For a desktop whose window manager binds nothing this program could free.
class NoWindowManagerKeys final : public WindowManagerKeys {
  public:
    WindowManagerChords read(std::uint64_t, const std::vector<std::int64_t>&) override {
        return {};
    }
    Outcome free(std::uint64_t, const std::vector<std::int64_t>&) override {
        return {false, "nothing to free"};
    }
    Outcome giveBack() override { return {false, "nothing to give back"}; }

    static WindowManagerKeys& shared() {
        static NoWindowManagerKeys none;
        return none;
    }
};

}  // namespace pennik
