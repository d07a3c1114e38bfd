/*
 * Runs every folder getter against one table of settings for its own variable and HOME, then
 * checks that the getters do not read each other's variables. ScopedVariable changes the real
 * environment and restores it when each case ends, so the cases do not affect one another.
 */
#include "test_util.h"
#include "win/xdg.h"

#include <string>

namespace {

using kvtest::ScopedVariable;

struct Folder {
    const char* variable;
    std::string (*get)();
    const char* underHome; // nullptr: no default
};

const Folder kFolders[] = {
    {"XDG_CONFIG_HOME", kvXdgConfigHome, "/.config"},
    {"XDG_DATA_HOME", kvXdgDataHome, "/.local/share"},
    {"XDG_CACHE_HOME", kvXdgCacheHome, "/.cache"},
    {"XDG_RUNTIME_DIR", kvXdgRuntimeDir, nullptr},
};

// Value is the variable as it stands, UnderHome the folder's default below HOME, Nothing an empty
// string.
enum class Want { Value, UnderHome, Nothing };

struct Case {
    const char* what;
    const char* value; // of the folder's variable; nullptr: unset
    const char* home;  // nullptr: unset
    Want want;
};

const Case kCases[] = {
    {"absolute", "/srv/u/folder", "/home/u", Want::Value},
    {"unset", nullptr, "/home/u", Want::UnderHome},
    {"empty", "", "/home/u", Want::UnderHome},
    {"relative", "u/folder", "/home/u", Want::UnderHome},
    {"dot-relative", "./folder", "/home/u", Want::UnderHome},
    {"absolute without HOME", "/srv/u/folder", nullptr, Want::Value},
    {"unset without HOME", nullptr, nullptr, Want::Nothing},
    {"unset, HOME empty", nullptr, "", Want::Nothing},
    {"unset, HOME relative", nullptr, "home/u", Want::Nothing},
    {"relative, HOME relative", "u/folder", "home/u", Want::Nothing},
};

TEST(XdgFolders, FollowTheBaseDirectoryRules)
{
    for (const Folder& f : kFolders)
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(f.variable) + ", " + c.what);
            // Both variables are set before the getter is called and put back at the end of each
            // pass.
            ScopedVariable var(f.variable, c.value);
            ScopedVariable home("HOME", c.home);
            std::string expected;
            if (c.want == Want::Value) expected = c.value;
            // An unset XDG_CACHE_HOME with HOME at /home/u gives /home/u/.cache. The runtime
            // folder has no default, so its expected result stays empty.
            if (c.want == Want::UnderHome && f.underHome) expected = std::string(c.home) + f.underHome;
            EXPECT_EQ(f.get(), expected);
        }
}

// Each folder reads its own variable only.
TEST(XdgFolders, KeepToTheirOwnVariables)
{
    // All variables are set at once to different values, so a getter that read the wrong one would
    // return a visibly wrong path.
    ScopedVariable home("HOME", "/home/u");
    ScopedVariable config("XDG_CONFIG_HOME", "/c");
    ScopedVariable data("XDG_DATA_HOME", "/d");
    ScopedVariable cache("XDG_CACHE_HOME", "/k");
    ScopedVariable runtime("XDG_RUNTIME_DIR", "/r");
    EXPECT_EQ(kvXdgConfigHome(), "/c");
    EXPECT_EQ(kvXdgDataHome(), "/d");
    EXPECT_EQ(kvXdgCacheHome(), "/k");
    EXPECT_EQ(kvXdgRuntimeDir(), "/r");
}

} // namespace
