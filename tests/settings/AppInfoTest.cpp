/*
 * Checks the name AppInfo reads from a SimBundle's info dictionary: a text under
 * CFBundleDisplayName wins, and anything else gives the built-in name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/SimBundle.h"
#include "settings/AppInfo.h"

namespace pennik {
namespace {

TEST(AppInfo, DisplayNameWhenTextElseBuiltIn) {
    struct Case {
        Value info;
        std::string name;
    };
    // An empty text is still a text and comes back empty; a number, an array or an info value that
    // is no dictionary falls back, and CFBundleName is not consulted.
    const std::vector<Case> cases = {
        {Value::Dictionary{}, "펜닉"},
        {Value::Dictionary{{"CFBundleName", Value("Pennik")}}, "펜닉"},
        {Value::Dictionary{{"CFBundleDisplayName", Value("Pennik")}}, "Pennik"},
        {Value::Dictionary{{"CFBundleDisplayName", Value("")}}, ""},
        {Value::Dictionary{{"CFBundleDisplayName", Value(3)}}, "펜닉"},
        {Value::Dictionary{{"CFBundleDisplayName", Value(Value::Array{Value("x")})}}, "펜닉"},
        {Value(), "펜닉"},
        {Value("not a dictionary"), "펜닉"},
    };
    for (auto& c : cases) {
        SimBundle bundle(c.info);
        EXPECT_EQ(AppInfo(bundle).name(), c.name);
    }
}

TEST(AppInfo, ComputedOnEachUse) {
    SimBundle bundle;
    AppInfo info(bundle);
    EXPECT_EQ(info.name(), "펜닉");
    // Set after info was built and asked once, so a cached name would fail here.
    bundle.setInfoValue("CFBundleDisplayName", "Switcher");
    EXPECT_EQ(info.name(), "Switcher");
    EXPECT_EQ(bundle.bundlePath(), "/Applications/Pennik.app");
}

}  // namespace
}  // namespace pennik
