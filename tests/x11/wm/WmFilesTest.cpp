// The file side of a change: the user's copy edited with a backup beside it, given back
// as it was or, when the user edited it since, by undoing just our edit; the kept undo;
// and the window manager's tools run with no shell and a bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/x11/wm/WmCommand.h"
#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmUndoStore.h"

namespace pennik {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own; path(), put() and get() take names relative to
// it.
class WmFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pennik-wmfiles-XXXXXX";
        // mkdtemp() writes the chosen name over the X's, so the template has to be a writable
        // array. A failure here keeps the test body from running with an empty dir_.
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) { return (dir_ / name).string(); }
    void put(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next call reads it. Writing over an existing file keeps its mode.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string get(const std::string& name) {
        return WmConfigFile::read(path(name)).value_or("<none>");
    }
    // Comments out the lines that start with "bind Tab".
    static std::vector<WmEdit> unbindTab(std::string& text) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        // Only a match at the start of a line counts, so a line already commented out is not taken
        // again. A range is an offset and a length without the newline: in "bind F1 menu\nbind Tab
        // next\n" it is {13, 13}. The line must end in a newline, since the length is measured to
        // it.
        for (std::size_t at = 0; (at = text.find("bind Tab", at)) != std::string::npos; ++at)
            if (at == 0 || text[at - 1] == '\n') ranges.emplace_back(at, text.find('\n', at) - at);
        return WmConfigFile::replace(text, ranges, [](const std::string& b) {
            return WmConfigFile::commentLine(b, "#").after;
        });
    }
    fs::path dir_;
};

TEST_F(WmFiles, AGiveBackRestoresTheFileAsItWasOrUndoesJustOurEdit) {
    const std::string original = "bind F1 menu\nbind Tab next\nbind F2 x\n";
    for (bool editedSince : {false, true}) {
        SCOPED_TRACE(editedSince ? "edited since" : "as we left it");
        put("keys", original);
        // Differs from the 0644 a new file gets under the usual umask, so a rewrite that lost the
        // mode would show.
        chmod(path("keys").c_str(), 0640);
        WmUndo undo;
        bool changed = false;
        auto done = WmConfigFile::edit(path("keys"), path("system"), unbindTab, undo, &changed);
        ASSERT_TRUE(done.ok) << done.what;
        ASSERT_TRUE(changed);
        EXPECT_EQ(get("keys"), "bind F1 menu\n# (freed for Pennik) bind Tab next\nbind F2 x\n");
        EXPECT_EQ(get("keys.pennik-backup"), original);
        if (editedSince) {
            // The user's own change after ours: a line above, one of ours moved down.
            put("keys", "bind F9 mine\n" + get("keys"));
        }
        // In the second round the added line moves the freed one from byte 13 to byte 26. The undo
        // therefore has to find its text again, and putting the whole backup back would lose "bind
        // F9 mine".
        ASSERT_TRUE(WmConfigFile::revert(undo).ok);
        EXPECT_EQ(get("keys"), editedSince ? "bind F9 mine\n" + original : original);
        struct stat st {};
        ASSERT_EQ(stat(path("keys").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(fs::exists(path("keys.pennik-backup")), editedSince);  // theirs to judge
        // Where revert() already took the backup away this does nothing: fs::remove() returns
        // false for a missing file.
        fs::remove(path("keys.pennik-backup"));
    }
}

TEST_F(WmFiles, ACopyMadeFromTheSystemsFileGoesAgainAndNothingToEditWritesNothing) {
    put("system", "bind Tab next\n");
    chmod(path("system").c_str(), 0755);  // a script stays runnable
    WmUndo undo;
    bool changed = false;
    // None of these folders exist yet, so the edit has to make them as well as the file.
    const std::string user = path("home/.config/wm/keys");
    ASSERT_TRUE(WmConfigFile::edit(user, path("system"), unbindTab, undo, &changed).ok);
    ASSERT_TRUE(changed);
    struct stat st {};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The undo itself records that the file was not there before, which is why reverting deletes
    // it instead of leaving a copy of the system's text.
    EXPECT_TRUE(WmConfigFile::created(undo, user));
    ASSERT_TRUE(WmConfigFile::revert(undo).ok);
    EXPECT_FALSE(fs::exists(user));
    EXPECT_EQ(get("system"), "bind Tab next\n");

    put("plain", "bind F1 menu\n");
    WmUndo none;
    ASSERT_TRUE(WmConfigFile::edit(path("plain"), {}, unbindTab, none, &changed).ok);
    // changed is still true from the edit above, so this also shows that edit() sets it to false
    // rather than leaving it alone.
    EXPECT_FALSE(changed);
    EXPECT_TRUE(none.items.empty());
    EXPECT_FALSE(fs::exists(path("plain.pennik-backup")));
}

TEST_F(WmFiles, TheUndoIsKeptPrivatelyAndReadBackExactly) {
    WmUndoStore store(path("pennik/window-manager-undo"));
    EXPECT_FALSE(store.load());
    // The stored form uses tabs, newlines and backslashes itself, so the value holds each of them,
    // a backslash followed by a plain n, and one at the very end. The empty "after" must come back
    // as an empty value, not as a missing one.
    const WmUndo undo{"Openbox",
                      {{"file", "/home/u/rc.xml"}, {"before", "a\tb\nc\\n \\"}, {"after", ""}},
                      "Alt+Tab taken out of /home/u/rc.xml"};
    ASSERT_TRUE(store.save(undo));
    struct stat st {};
    ASSERT_EQ(stat(store.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto back = store.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windowManager, undo.windowManager);
    EXPECT_EQ(back->items, undo.items);
    EXPECT_EQ(back->what, undo.what);
    // Not ours, or damaged: no undo (and the file is left alone).
    for (const std::string text : {"", "something else\n", "pennik window-manager undo 1\n",
                                   "pennik window-manager undo 1\nwindowManager\tX\nitem\ta\n",
                                   "pennik window-manager undo 1\nwindowManager\tX\\q\n"}) {
        // In turn: an empty file, a foreign first line, a header with nothing after it, an item
        // with a key but no value, and an unknown escape.
        put("pennik/window-manager-undo", text);
        EXPECT_FALSE(store.load()) << text;
    }
    EXPECT_TRUE(store.clear());
    EXPECT_FALSE(fs::exists(store.path()));
    EXPECT_TRUE(store.clear());  // already gone
}

TEST(WmCommandTest, RunsArgvWithNoShellOnTheDisplayAndCapturesStandardOutputOnly) {
    const WmCommand::Environment env{":97", "/tmp/h", "/tmp/h/.config"};
    auto ran = WmCommand::run(
        {"sh", "-c", "printf '%s|' \"$1\" \"$DISPLAY\" \"$HOME\" \"$XDG_CONFIG_HOME\"; echo no >&2",
         "sh", "$(echo hi); `x` | *"},
        env);
    EXPECT_TRUE(ran.started);
    EXPECT_EQ(ran.status, 0);
    // The second "sh" is $0, so the text full of shell syntax is $1 and must arrive untouched.
    // printf repeats its format for each of the four arguments, ending each with a bar; the "no"
    // sent to standard error must be absent.
    EXPECT_EQ(ran.out, "$(echo hi); `x` | *|:97|/tmp/h|/tmp/h/.config|");

    ran = WmCommand::run({"sh", "-c", "exit 3"}, env);
    EXPECT_TRUE(ran.started);
    // A tool that fails still counts as started, and its own exit status comes through.
    EXPECT_EQ(ran.status, 3);
    EXPECT_FALSE(WmCommand::run({"pennik-no-such-tool"}, env).started);
    // One that outlasts its bound is ended: it did not run to its end.
    ran = WmCommand::run({"sh", "-c", "echo early; exec sleep 30"}, env, 0.3);
    // exec puts sleep in the shell's place, so there is a single process to end. started is false
    // here just as for a missing tool, but what was printed before the bound is kept.
    EXPECT_FALSE(ran.started);
    EXPECT_EQ(ran.out, "early\n");
}

}  // namespace
}  // namespace pennik
