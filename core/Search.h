#pragma once

#include <string>
#include <string_view>
#include <vector>

// Keystroke-based window search: names and titles become the keys of the Korean two-set
// layout that type them, and the typed key letters are looked for inside them. All texts are
// UTF-8; malformed input is read with U+FFFD in place of each bad byte, as validUtf8 does.
namespace pennik::Search {

// The key sequence of `text` after composition and lowercasing: each Hangul syllable becomes
// its keys (only its initial's key with `initialsOnly`), spaces vanish, the rest is copied.
std::string keys(std::string_view text, bool initialsOnly);

// Both key sequences of one text, for matching it against many queries without converting it
// again. Without a syllable the initials sequence is the full one and is not kept twice.
struct Keys {
    std::string full;
    std::string initials;  // empty unless `hasSyllable`
    bool hasSyllable = false;
};
Keys keysOf(std::string_view text);
// The key sequences of several names as one: each name's keys after a line break, so that a
// query (which never holds one) matches inside one name, never across two.
Keys keysOfAll(const std::vector<std::string>& names);

// Whether the typed keys occur in the key sequences of the application name or the title.
// An empty query matches everything.
bool matches(std::string_view query, std::string_view app, std::string_view title);
bool matches(std::string_view query, const Keys& app, const Keys& title);

// `text` with every character that is a single lowercase Latin letter replaced by the
// compatibility jamo on the same key; nothing is composed.
std::string asJamo(std::string_view text);

}  // namespace pennik::Search
