// The backend's files and texts: the settings file, the autostart entry,
// the log lines and the bundle's information.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>

#include "platform/linux/FileDefaults.h"
#include "platform/linux/LinuxBundleInfo.h"
#include "platform/linux/SystemLog.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/sim/SimLog.h"

namespace pennik {
namespace {

namespace fs = std::filesystem;

struct InFolder : ::testing::Test {
    fs::path folder;
    SimLog log;
    void SetUp() override {
        char tmpl[] = "/tmp/pennik-files-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        folder = tmpl;
    }
    void TearDown() override { fs::remove_all(folder); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) out.push_back(e.path());
        return out;
    }
};

TEST_F(InFolder, DefaultsKeepTheirTypesAcrossRuns) {
    const Value::Dictionary stored{
        {"flag", Value(true)},
        {"count", Value(3)},
        {"real", Value(1.0)},  // an integral real stays a real
        {"text", Value("카카오톡")},
        {"yes", Value("YES")},
        {"list", Value(Value::Array{Value(1), Value("two")})},
        {"dict", Value(Value::Dictionary{{"k", Value(false)}})},
    };
    const Value notUtf8("caf\xe9");  // written all the same, with a replacement character
    {
        FileDefaults defaults(log, folder / "pennik");
        for (auto& [k, v] : stored) defaults.set(k, v);
        defaults.set("latin1", notUtf8);
        defaults.set("gone", Value(1));
        defaults.set("gone", Value());  // setting nothing removes the key
    }
    FileDefaults again(log, folder / "pennik");
    for (auto& [k, v] : stored) {
        SCOPED_TRACE(k);
        auto got = again.object(k);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == v);
    }
    EXPECT_EQ(again.object("latin1"), Value("caf\xef\xbf\xbd"));
    EXPECT_FALSE(again.object("gone"));
    EXPECT_FALSE(again.object("never"));
    EXPECT_TRUE(again.boolForKey("yes"));
    EXPECT_TRUE(log.lines().empty());
    // Written atomically: nothing but the file itself is left in the folder.
    EXPECT_EQ(files(), std::vector<fs::path>{folder / "pennik" / "defaults.json"});
}

// What is not one settings object is read as the defaults, said in the log,
// and kept aside untouched before the first write replaces it.
TEST_F(InFolder, UnreadableSettingsFileIsKeptAsideBeforeTheNextWrite) {
    const char* bad[] = {"{\"hold\": \"option\"", "[1, 2]",    "\"option\"", "",
                         "{\"a\": 1} extra",      "\xff\xfe{}"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        fs::remove_all(folder / "pennik");
        fs::create_directories(folder / "pennik");
        std::ofstream(folder / "pennik" / "defaults.json", std::ios::binary) << text;
        log.clear();

        FileDefaults defaults(log, folder / "pennik");
        EXPECT_FALSE(defaults.object("hold"));
        EXPECT_FALSE(defaults.object("a"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::error);
        EXPECT_EQ(read(folder / "pennik" / "defaults.json"), text);  // reading changes nothing

        defaults.set("hold", Value("command"));
        std::vector<fs::path> aside;
        for (auto& f : files())
            if (f.filename().string().rfind("defaults.json.bad-", 0) == 0) aside.push_back(f);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read(aside[0]), text);
        EXPECT_EQ(FileDefaults(log, folder / "pennik").object("hold"), Value("command"));
    }
}

// What no start should choke on, in the settings file's place: each is read
// as the defaults at once with one line, and kept aside as it was (a FIFO as
// a FIFO, a link as a link) when the first setting is written.
TEST_F(InFolder, HostileSettingsFilesAreRefusedAndKeptAside) {
    const auto nested = [](int depth) {
        return "{\"hold\": " + std::string(static_cast<std::size_t>(depth - 1), '[') +
               std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
    };
    const fs::path file = folder / "pennik" / "defaults.json";
    struct Case {
        const char* name;
        std::function<void()> make;
        bool refused;
    };
    const std::vector<Case> cases{
        {"arrays nested 30,000 deep",
         [&] { std::ofstream(file) << std::string(30000, '[') << std::string(30000, ']'); }, true},
        {"an object nested one too deep",
         [&] { std::ofstream(file) << nested(FileDefaults::kMaxDepth + 1); }, true},
        {"an object nested as deep as allowed",
         [&] { std::ofstream(file) << nested(FileDefaults::kMaxDepth); }, false},
        {"a valid object past the size bound",
         [&] {
             std::ofstream(file) << "{\"pad\": \"" << std::string(FileDefaults::kMaxBytes, 'x')
                                 << "\"}";
         },
         true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, true},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, true},
        {"a link to a folder", [&] { fs::create_symlink(folder, file); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "pennik");
        fs::create_directories(folder / "pennik");
        c.make();
        const auto kind = fs::symlink_status(file).type();
        log.clear();

        // Read on a thread of its own, so that a hang fails the case instead
        // of the whole run; a writer on the FIFO lets such a read go.
        std::unique_ptr<FileDefaults> defaults;
        auto reading = std::async(std::launch::async, [&] {
            defaults = std::make_unique<FileDefaults>(log, folder / "pennik");
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read did not come back";
            if (int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
            reading.wait();
            continue;
        }
        if (!c.refused) {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_TRUE(defaults->object("hold"));
            continue;
        }
        EXPECT_FALSE(defaults->object("hold"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::error);
        EXPECT_EQ(fs::symlink_status(file).type(), kind);  // reading changes nothing

        defaults->set("hold", Value("option"));
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_EQ(FileDefaults(log, folder / "pennik").object("hold"), Value("option"));
        std::vector<fs::path> aside;
        for (auto& e : fs::directory_iterator(folder / "pennik"))
            if (e.path().filename().string().rfind("defaults.json.bad-", 0) == 0)
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::symlink_status(aside[0]).type(), kind);
    }
    EXPECT_TRUE(fs::exists("/dev/zero"));  // what a link pointed at is left alone
}

// Dotfile managers keep the file elsewhere and link it in: a write goes to the
// target, atomically beside it and with its mode, and the link stays.
TEST_F(InFolder, ALinkedSettingsFileIsWrittenThroughToItsTarget) {
    const fs::path kept = folder / "dotfiles" / "pennik" / "defaults.json";
    const fs::path link = folder / "config" / "pennik" / "defaults.json";
    fs::create_directories(kept.parent_path());
    fs::create_directories(link.parent_path());
    std::ofstream(kept) << "{\"old\": 1}";
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    fs::create_symlink("../../dotfiles/pennik/defaults.json", link);

    FileDefaults defaults(log, link.parent_path());
    EXPECT_EQ(defaults.object("old"), Value(1));
    defaults.set("hold", Value("option"));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../../dotfiles/pennik/defaults.json");
    EXPECT_EQ(FileDefaults::decode(read(kept)),
              (Value::Dictionary{{"old", Value(1)}, {"hold", Value("option")}}));
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(link.parent_path()), {}), 1);

    // A link whose target is not made yet: the first write makes it.
    fs::remove(kept);
    FileDefaults fresh(log, link.parent_path());
    fresh.set("hold", Value("command"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FileDefaults::decode(read(kept)), (Value::Dictionary{{"hold", Value("command")}}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(InFolder, SettingsFolderFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(FileDefaults::defaultFolder(), (folder / "pennik").string());
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
    EXPECT_NE(FileDefaults::defaultFolder().rfind("relative", 0), 0u);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(InFolder, LoginItemIsAnAutostartEntry) {
    const std::string exe = "/opt/my apps/pen$nik";
    XdgLoginItems items(log, exe, folder.string());
    EXPECT_EQ(items.path(), (folder / "autostart" / "pennik.desktop").string());
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string entry = read(items.path());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
    // One quoted argument, with the desktop file's own escapes.
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/pen\\\\$nik\"\n"), std::string::npos) << entry;

    // Turned off by the desktop's own settings.
    std::ofstream(items.path(), std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(items.path()));
    EXPECT_EQ(items.unregisterItem(), std::nullopt);  // already gone

    // A file where the folder should be: the error says so.
    std::ofstream(folder / "blocked") << "x";
    XdgLoginItems blocked(log, exe, (folder / "blocked").string());
    auto error = blocked.registerItem();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot"), std::string::npos);
    EXPECT_EQ(blocked.status(), LoginItemStatus::notRegistered);
}

// The entry as a launcher reads it: systemd's autostart generator makes a
// unit for an entry only when the program it names exists, so a unit made
// for each odd path says the entry names that very file.
TEST_F(InFolder, AutostartEntryNamesTheProgramWhereverItLies) {
    const char* generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
    if (access(generator, X_OK) != 0) GTEST_SKIP() << "no autostart launcher to read the entry";
    const std::vector<std::string> folders{"plain",  "my apps", "pen$nik",         "quo\"te",
                                           "~tilde", "세 폴더", "a'b(c)&;|<>*?#`x"};
    for (const std::string& name : folders) {
        SCOPED_TRACE(name);
        fs::remove_all(folder);
        fs::create_directories(folder / "bin" / name);
        fs::create_directories(folder / "none");
        const fs::path exe = folder / "bin" / name / "pennik";
        std::ofstream(exe) << "#!/bin/sh\n";
        fs::permissions(exe, fs::perms::owner_all);
        // As /proc/self/exe reads once an upgrade replaced the file.
        XdgLoginItems items(log, exe.string() + " (deleted)", (folder / "config").string());
        ASSERT_EQ(items.registerItem(), std::nullopt);

        const fs::path units = folder / "units";
        fs::create_directories(units);
        const std::string command = "XDG_CONFIG_HOME=" + (folder / "config").string() +
                                    " XDG_CONFIG_DIRS=" + (folder / "none").string() + " " +
                                    generator + " " + units.string() + " " + units.string() + " " +
                                    units.string() + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(fs::exists(units / "app-pennik@autostart.service")) << read(items.path());
    }
}

// What no line of the entry can hold, or no launcher reads alike: refused
// with a line in the log, and nothing written.
TEST_F(InFolder, AutostartEntryRefusesAPathItCannotWriteSafely) {
    const std::vector<std::string> paths{"/opt/new\nline/pennik", "/opt/tab\there/pennik",
                                         "/opt/bell\x07/pennik",  "/opt/del\x7f/pennik",
                                         "/opt/caf\xe9/pennik",   "/opt/100%/pennik",
                                         "/opt/100%%/pennik",     "/opt/back\\slash/pennik"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        log.clear();
        XdgLoginItems items(log, path, folder.string());
        auto error = items.registerItem();
        ASSERT_TRUE(error);
        EXPECT_FALSE(fs::exists(items.path()));
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::error);
    }
}

TEST(XdgLoginItemsTest, TheKernelsDeletedMarkIsDropped) {
    EXPECT_EQ(XdgLoginItems::installedPath("/usr/bin/pennik (deleted)"), "/usr/bin/pennik");
    EXPECT_EQ(XdgLoginItems::installedPath("/usr/bin/pennik"), "/usr/bin/pennik");
    // A file that is really named so keeps its name.
    char tmpl[] = "/tmp/pennik-deleted-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const fs::path named = fs::path(tmpl) / "pennik (deleted)";
    std::ofstream(named) << "";
    EXPECT_EQ(XdgLoginItems::installedPath(named.string()), named.string());
    fs::remove_all(tmpl);
}

// What the log writes to standard error while `write` runs.
std::string standardError(const std::function<void()>& write) {
    char tmpl[] = "/tmp/pennik-log-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "<no file>";
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    write();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(tmpl, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    close(fd);
    unlink(tmpl);
    return text.str();
}

TEST(SystemLogTest, LinesAreRenderedWithPrivateTextsRedacted) {
    const std::string text = standardError([] {
        SystemLog log;
        const std::array<LogArg, 3> args{std::string("secret title"), std::string("Openbox"),
                                         std::int64_t{7}};
        log.write("app.pennik.Pennik", "keys", LogLevel::error, "%s by %{public}s (%d)", args);
        log.write("app.pennik.Pennik", "keys", LogLevel::debug, "hidden", {});
    });
    EXPECT_EQ(text, "pennik [keys] error: <private> by Openbox (7)\n");
}

// Any client can name the window manager or a window: what would act on the
// terminal, split the line or reorder it reaches the log escaped, and the
// rest (Hangul, accents) as it is.
TEST(SystemLogTest, TextsFromOtherClientsAreEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Openbox", "Openbox"},
        {"펜닉 café", "펜닉 café"},
        {"\x1b]0;pwned\x07\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
        {"one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
        {"\xc2\x9b"
         "31m",
         "\\u{9b}31m"},  // the one-character CSI
        {"abc\xe2\x80\xae"
         "evil",
         "abc\\u{202e}evil"},
        {"\xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\xa8", "\\u{2066}x\\u{2069} \\u{2028}"},
        {"caf\xe9 \xed\xa0\x80 \xc0\xaf", "caf\\xe9 \\xed\\xa0\\x80 \\xc0\\xaf"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"back\\x1b", "back\\\\x1b"},  // a backslash written is not an escape
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(shown);
        const std::string text = standardError([&] {
            SystemLog log;
            const std::array<LogArg, 1> args{name};
            log.write("app.pennik.Pennik", "keys", LogLevel::error, "window manager: %{public}s",
                      args);
        });
        EXPECT_EQ(text, "pennik [keys] error: window manager: " + shown + "\n");
    }
}

TEST(X11BundleInfoTest, NamesTheProgramAndItsVersion) {
    LinuxBundleInfo bundle;
    EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), Value("펜닉"));
    EXPECT_EQ(bundle.infoValue("CFBundleName"), Value("펜닉"));
    auto version = bundle.infoValue("CFBundleShortVersionString");
    ASSERT_TRUE(version && version->asString());
    EXPECT_FALSE(version->asString()->empty());
    EXPECT_FALSE(bundle.infoValue("NoSuchKey"));
    EXPECT_EQ(bundle.bundlePath(), fs::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace pennik
