#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/Defaults.h"
#include "platform/Log.h"

namespace pennik {

// The user-defaults store as a typed file: $XDG_CONFIG_HOME/pennik/defaults.json
// (~/.config when the variable is unset or not absolute).
//
// The file is one JSON object; each value keeps its type (true/false,
// integer, real, text, array, object), so a stored boolean, a stored text
// and an absent key stay three different answers. Every set() writes the
// whole file atomically: a temporary file beside it, fsync, rename, so a
// crash leaves the old file or the new one, never half of one.
//
// A file that is not such an object (corrupt, truncated, a list, a value
// JSON cannot hold, nested deeper than kMaxDepth, larger than kMaxBytes, or
// not a regular file: a FIFO, a device) is read as empty, with one log line,
// and is moved aside to defaults.json.bad-<time> before the first write
// replaces it: nothing the user had is overwritten without a copy.
//
// A settings file that is a symlink (dotfile managers keep them so) is
// written through to its target, atomically in the target's folder and with
// the target's mode; the link stays. Main thread (the lock only guards
// against a stray background read).
class FileDefaults : public Defaults {
  public:
    // `folder` empty: the XDG location above.
    explicit FileDefaults(Log& log, std::string folder = {});

    std::optional<Value> object(const std::string& key) override;
    void set(const std::string& key, Value value) override;

    const std::string& path() const { return path_; }
    static std::string defaultFolder();

    // The program writes a few dozen keys; anything this large or this deep
    // is not its file.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // The file's text for a dictionary, and back (nothing when the text is
    // not a JSON object): the format on its own, for tests.
    static std::string encode(const Value::Dictionary& values);
    static std::optional<Value::Dictionary> decode(const std::string& text);

  private:
    void load();
    bool save();
    void log(LogLevel level, const std::string& text);

    Log& log_;
    std::string folder_;
    std::string path_;
    std::mutex mu_;
    Value::Dictionary values_;
    bool backupPending_ = false;  // the file on disk is unreadable: copy it before writing
};

}  // namespace pennik
