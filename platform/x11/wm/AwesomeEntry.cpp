/*
 * Finds awful.key calls that take given chords in a Lua configuration, turns them into comments
 * and puts them back. The Lua reader steps over comments, strings and brackets without running
 * anything; keyCalls uses it to turn such calls into byte offsets plus a WmBinding, which boundIn
 * matches against the chords and unbind rewrites. The offsets hold only for the text they were
 * read from. free edits the file and then restarts the window manager, reverting if that fails;
 * giveBack reverts and then restarts. What links the two is the caller's WmUndo.
 */
#include "platform/x11/wm/AwesomeEntry.h"

#include <signal.h>

#include <cctype>
#include <map>

#include "platform/x11/wm/WmBinding.h"

namespace pennik {

namespace {

// A small reader of Lua source: enough to skip comments and strings and to follow
// the parentheses of one call.
struct Lua {
    std::string_view s;
    // Stays at or below s.size(): the compare calls below throw when they start past the end, and
    // indexing s[i] needs done() to be false first.
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    // Past a long bracket "[==[ ... ]==]" starting at i; false when there is none.
    bool skipLongBracket() {
        if (s[i] != '[') return false;
        std::size_t j = i + 1;
        while (j < s.size() && s[j] == '=') ++j;
        if (j >= s.size() || s[j] != '[') return false;
        // The closing bracket repeats the same number of = signs: for [==[ at i = 0, j stops at 3,
        // and 3 - 0 - 1 = 2 gives ]==].
        const std::string close = "]" + std::string(j - i - 1, '=') + "]";
        const auto end = s.find(close, j + 1);
        // An unclosed bracket takes in the rest of the text, so i moves forward either way.
        i = end == std::string_view::npos ? s.size() : end + close.size();
        return true;
    }
    // Past whitespace and comments.
    void skipSpace() {
        while (!done()) {
            if (std::isspace(static_cast<unsigned char>(s[i]))) {
                ++i;
            } else if (s.compare(i, 2, "--") == 0) {
                i += 2;
                // skipLongBracket leaves i alone when it returns false, so an ordinary comment
                // goes on to its line end below.
                if (!done() && skipLongBracket()) continue;
                const auto nl = s.find('\n', i);
                i = nl == std::string_view::npos ? s.size() : nl + 1;
            } else {
                return;
            }
        }
    }
    // A quoted string at i: its text, and i past it.
    std::optional<std::string> string() {
        // On nullopt i tells the two cases apart: unmoved when no quote stands here, at the end of
        // the text when the string is not closed.
        if (done() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
        const char q = s[i++];
        std::string out;
        while (!done() && s[i] != q) {
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the string.
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out += s[i++];
        }
        if (done()) return std::nullopt;
        ++i;
        return out;
    }
    // A dot counts as part of a name, so awful.key reads as one word. The result is empty, and i
    // unmoved, when no name character is at i.
    std::string name() {
        const std::size_t start = i;
        while (!done() &&
               (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.'))
            ++i;
        return std::string(s.substr(start, i - start));
    }
    // From an opening '(' at i to past its match.
    bool skipParens() {
        // Parentheses inside strings, comments and long brackets are not counted; a ")" in a
        // quoted command would otherwise end the call early. Text that ends before the match gives
        // false.
        int depth = 0;
        while (!done()) {
            if (s.compare(i, 2, "--") == 0) {
                skipSpace();
                continue;
            }
            if (s[i] == '"' || s[i] == '\'') {
                if (!string()) return false;
                continue;
            }
            if (s[i] == '[' && skipLongBracket()) continue;
            if (s[i] == '(') ++depth;
            if (s[i] == ')' && --depth == 0) {
                ++i;
                return true;
            }
            ++i;
        }
        return false;
    }
};

// begin is the offset of the word awful.key and end is one past the closing parenthesis, both in
// the text given to keyCalls.
struct KeyCall {
    std::size_t begin = 0, end = 0;
    WmBinding binding;
};

// Every awful.key(...) call whose first two arguments are a modifier table and a key,
// with string variables (modkey = "Mod4") filled in.
std::vector<KeyCall> keyCalls(std::string_view text) {
    std::map<std::string, std::string> vars;
    std::vector<KeyCall> out;
    Lua lua{text};
    while (!lua.done()) {
        lua.skipSpace();
        if (lua.done()) break;
        const char c = text[lua.i];
        if (c == '"' || c == '\'') {
            if (!lua.string()) break;
            continue;
        }
        if (c == '[' && lua.skipLongBracket()) continue;
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
            ++lua.i;
            continue;
        }
        const std::size_t begin = lua.i;
        const std::string word = lua.name();
        lua.skipSpace();
        if (lua.done()) break;
        // A string assignment is remembered by name and a later one replaces it, so a call sees
        // the last value assigned above it. The == test keeps comparisons out.
        if (text[lua.i] == '=' && text.compare(lua.i, 2, "==") != 0) {
            ++lua.i;
            lua.skipSpace();
            if (auto v = lua.string()) vars[word] = *v;
            continue;
        }
        if (word != "awful.key" || text[lua.i] != '(') continue;
        // The arguments are parsed on a copy, so lua still stands at the opening parenthesis for
        // skipParens below, however far this parse gets.
        Lua args = lua;
        ++args.i;
        args.skipSpace();
        KeyCall call;
        call.begin = begin;
        bool ok = !args.done() && text[args.i] == '{';
        if (ok) ++args.i;
        while (ok) {
            args.skipSpace();
            if (args.done()) {
                ok = false;
                break;
            }
            if (text[args.i] == '}') {
                ++args.i;
                break;
            }
            if (text[args.i] == ',') {
                ++args.i;
                continue;
            }
            std::string mod;
            if (auto str = args.string()) {
                mod = *str;
            } else {
                const std::string var = args.name();
                if (var.empty()) {
                    ok = false;
                    break;
                }
                auto found = vars.find(var);
                // After modkey = "Mod4", the table { modkey, "Shift" } gives Mod4 and Shift. A
                // name with no known string is tried as a modifier itself.
                mod = found == vars.end() ? var : found->second;
            }
            if (!call.binding.addModifier(mod)) call.binding.other = true;
        }
        if (ok) {
            args.skipSpace();
            ok = !args.done() && text[args.i] == ',';
            if (ok) ++args.i;
            args.skipSpace();
            auto key = ok ? args.string() : std::nullopt;
            ok = key.has_value();
            if (ok) call.binding.key = *key;
        }
        Lua end = lua;
        // Without a closing parenthesis there is no range to replace, so the scan stops and keeps
        // the calls found so far.
        if (!end.skipParens()) break;
        call.end = end.i;
        if (ok) out.push_back(call);
        // Resumes right after the word, not after the closing parenthesis, so the arguments are
        // scanned as ordinary source too.
        lua.i = begin + word.size();
    }
    return out;
}

std::string userFile(const WmTools& tools) {
    return tools.configHome + "/awesome/rc.lua";
}

WmEntry::Done restart(WmTools& tools) {
    if (!WmConfigFile::signal(tools.windowManagerPid, SIGHUP, "awesome"))
        return {false, "awesome could not be told to restart"};
    return {true, {}};
}

}  // namespace

bool AwesomeEntry::recognises(std::string_view netWmName) const {
    return netWmName == "awesome";
}

std::vector<std::string> AwesomeEntry::boundByDefault(const WmChords& chords) const {
    std::vector<std::string> names;
    for (const WmChord& c : chords.chords)
        if (c.super && !c.shift && c.key == "Tab") names.push_back(c.name());
    return names;
}

std::vector<std::string> AwesomeEntry::boundIn(std::string_view text, const WmChords& chords) {
    std::vector<std::string> names;
    for (const KeyCall& call : keyCalls(text)) WmBinding::collect(call.binding, chords, names);
    return WmBinding::ordered(names, chords);
}

std::vector<WmEdit> AwesomeEntry::unbind(std::string& text, const WmChords& chords) {
    std::vector<WmEdit> edits;
    const auto calls = keyCalls(text);
    // Last call first: a replacement changes the length of the text and would shift the offsets of
    // the calls after it.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (!it->binding.takesAny(chords)) continue;
        const std::string before = text.substr(it->begin, it->end - it->begin);
        // A long comment whose brackets the call cannot close.
        std::string level;
        while (before.find("]" + level + "]") != std::string::npos) level += '=';
        // A call holding t[a[1]] contains ]], so level becomes = and the result is {} --[=[ ...
        // ]=]. keyCalls skips comments, so a later pass does not find the call again.
        WmEdit e{before, "{} --[" + level + "[ " + std::string(WmConfigFile::kMark) + " " + before +
                             " ]" + level + "]"};
        text.replace(it->begin, it->end - it->begin, e.after);
        // Inserting at the front undoes the backward walk: the edits come out in text order.
        edits.insert(edits.begin(), std::move(e));
    }
    return edits;
}

std::vector<std::string> AwesomeEntry::bound(const WmChords& chords, WmTools& tools) {
    const std::string file = WmConfigFile::firstExisting({userFile(tools), kSystemFile});
    auto text = file.empty() ? std::nullopt : WmConfigFile::read(file);
    return text ? boundIn(*text, chords) : std::vector<std::string>{};
}

WmEntry::Done AwesomeEntry::free(const WmChords& chords, WmTools& tools, WmUndo& undo) {
    // The names are taken before the edit, since afterwards the calls are comments and bound would
    // no longer report them.
    const std::vector<std::string> names = bound(chords, tools);
    bool changed = false;
    Done done = WmConfigFile::edit(
        userFile(tools), kSystemFile, [&](std::string& text) { return unbind(text, chords); }, undo,
        &changed);
    if (!done.ok || !changed) return done.ok ? Done{true, "nothing to free"} : done;
    // If the restart cannot be asked for, the edit is taken back, so the file does not differ from
    // what the running program loaded.
    if (Done r = restart(tools); !r.ok) {
        WmConfigFile::revert(undo);
        return r;
    }
    undo.what = WmBinding::joined(names) + " taken out of " + userFile(tools);
    return {true, undo.what};
}

WmEntry::Done AwesomeEntry::giveBack(const WmUndo& undo, WmTools& tools) {
    // The file has to be back before the restart, which is what loads it. If only the restart
    // fails, the file stays restored and the failure is reported.
    Done done = WmConfigFile::revert(undo);
    if (!done.ok) return done;
    if (Done r = restart(tools); !r.ok) return r;
    return done;
}

}  // namespace pennik
