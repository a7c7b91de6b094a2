/*
 * Keeps one WmUndo as a small text file: a header line, then one record a line with tab-separated
 * fields. save() encodes and writes it, load() reads and decodes it, and clear() removes it.
 * Values are escaped so that a tab or newline inside one is not taken for a separator. Decoding is
 * all or nothing: a record it does not know, or a bad escape, refuses the whole text.
 */
#include "platform/x11/wm/WmUndoStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/x11/wm/WmConfigFile.h"

namespace pennik {

namespace {

// decode() wants the first line to equal this exactly, so changing it makes files saved earlier
// unreadable.
constexpr std::string_view kHeader = "pennik window-manager undo 1";

// The backslash is escaped too, so that a value holding a backslash followed by an "n" does not
// come back as a newline.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash with nothing after it cannot come from escape(), so the text was cut or
        // changed.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Keeps empty pieces, the last one included: "item\tk\t" gives three fields, so an item with an
// empty value survives the round trip.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(sep, start);
        out.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

}  // namespace

std::string WmUndoStore::encode(const WmUndo& undo) {
    std::string out(kHeader);
    out += "\nwindowManager\t" + escape(undo.windowManager) + "\n";
    out += "what\t" + escape(undo.what) + "\n";
    for (const auto& [key, value] : undo.items)
        out += "item\t" + escape(key) + "\t" + escape(value) + "\n";
    return out;
}

std::optional<WmUndo> WmUndoStore::decode(const std::string& text) {
    auto lines = split(text, '\n');
    if (lines.empty() || lines[0] != kHeader) return std::nullopt;
    WmUndo undo;
    bool named = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The newline that ends the last record leaves an empty piece after it.
        if (lines[i].empty()) continue;
        auto fields = split(lines[i], '\t');
        // Fields are counted before unescaping: escape() leaves no raw tab in a value, so any
        // other count means a damaged line.
        if (fields[0] == "windowManager" && fields.size() == 2) {
            auto v = unescape(fields[1]);
            if (!v) return std::nullopt;
            undo.windowManager = *v;
            named = true;
        } else if (fields[0] == "what" && fields.size() == 2) {
            auto v = unescape(fields[1]);
            if (!v) return std::nullopt;
            undo.what = *v;
        } else if (fields[0] == "item" && fields.size() == 3) {
            auto k = unescape(fields[1]);
            auto v = unescape(fields[2]);
            if (!k || !v) return std::nullopt;
            undo.items.emplace_back(*k, *v);
        } else {
            return std::nullopt;
        }
    }
    // The name is what giveBack() compares with the running window manager, so a record without
    // one is of no use.
    if (!named || undo.windowManager.empty()) return std::nullopt;
    return undo;
}

std::optional<WmUndo> WmUndoStore::load() const {
    auto text = WmConfigFile::read(path_);
    if (!text) return std::nullopt;
    return decode(*text);
}

bool WmUndoStore::save(const WmUndo& undo, std::string* why) const {
    const auto slash = path_.find_last_of('/');
    if (slash != std::string::npos && !WmConfigFile::makeFolders(path_.substr(0, slash), 0700)) {
        if (why) *why = "cannot make the folder of " + path_;
        return false;
    }
    // Without forceMode an existing file would keep its own mode, which may be wider than 0600.
    return WmConfigFile::write(path_, encode(undo), 0600, why, /*forceMode=*/true);
}

bool WmUndoStore::clear() const {
    // A file that is already gone counts as cleared; errno is looked at only after unlink() has
    // failed.
    return unlink(path_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace pennik
