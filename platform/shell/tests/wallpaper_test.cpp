// The desktop's wallpaper setting.
#include "win/shell_namespace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The wallpaper goes into the desktop's settings, kept in memory here so the
// test never changes the session's own.
TEST(Wallpaper, ThePictureAndItsPlacementGoIntoTheDesktopSettings)
{
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // The lookup searches the default source and its parents, as TRUE asks, and comes first
    // because g_settings_new ends the whole process when a schema is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE) : nullptr;
    if (!schema) GTEST_SKIP() << "no desktop background settings installed";
    // The lookup gave a reference of its own; g_settings_new finds the schema again by its id.
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.background");
    // GSettings hands out a newly allocated string, so it is copied and then freed.
    auto read = [&](const char* key) {
        gchar* v = g_settings_get_string(settings, key);
        std::string s = v ? v : "";
        g_free(v);
        return s;
    };
    const struct {
        const char* path;
        bool tiled;
        bool taken;
        const char* uri;
        const char* options;
    } cases[] = {
        {"/tmp/a picture.bmp", true, true, "file:///tmp/a%20picture.bmp", "wallpaper"},
        {"/tmp/b.bmp", false, true, "file:///tmp/b.bmp", "centered"},
        {"relative.bmp", true, false, "file:///tmp/b.bmp", "centered"},
        {nullptr, true, false, "file:///tmp/b.bmp", "centered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(none)");
        EXPECT_EQ(kvShellSetWallpaper(c.path, c.tiled), c.taken);
        EXPECT_EQ(read("picture-uri"), c.uri);
        EXPECT_EQ(read("picture-options"), c.options);
    }
    g_object_unref(settings);
}
