// The backend's files and texts: the settings file, the autostart entry,
// the log lines and the bundle's information.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/SimLog.h"
#include "platform/x11/FileDefaults.h"
#include "platform/x11/SystemLog.h"
#include "platform/x11/X11BundleInfo.h"
#include "platform/x11/XdgLoginItems.h"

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

TEST(SystemLogTest, LinesAreRenderedWithPrivateTextsRedacted) {
    // Standard error into a file for the length of one write.
    char tmpl[] = "/tmp/pennik-log-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    {
        SystemLog log;
        const std::array<LogArg, 3> args{std::string("secret title"), std::string("Openbox"),
                                         std::int64_t{7}};
        log.write("app.pennik.Pennik", "keys", LogLevel::error, "%s by %{public}s (%d)", args);
        log.write("app.pennik.Pennik", "keys", LogLevel::debug, "hidden", {});
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(tmpl);
    std::stringstream text;
    text << in.rdbuf();
    close(fd);
    unlink(tmpl);
    EXPECT_EQ(text.str(), "pennik [keys] error: <private> by Openbox (7)\n");
}

TEST(X11BundleInfoTest, NamesTheProgramAndItsVersion) {
    X11BundleInfo bundle;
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
