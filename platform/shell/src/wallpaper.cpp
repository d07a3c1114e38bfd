// The desktop's wallpaper through the desktop settings (GSettings).
#include "win/shell_namespace.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";

bool hasKey(GSettingsSchema* schema, const char* key)
{
    return g_settings_schema_has_key(schema, key) != FALSE;
}

} // namespace

bool kvShellSetWallpaper(const char* path, bool tiled)
{
    if (!path || path[0] != '/') return false;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE) : nullptr;
    if (!schema) return false;
    std::unique_ptr<GSettingsSchema, void (*)(GSettingsSchema*)> schemaHold(schema, g_settings_schema_unref);
    if (!hasKey(schema, "picture-uri") || !hasKey(schema, "picture-options")) return false;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path, nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return false;
    }
    GSettings* settings = g_settings_new(kBackgroundSchema);
    bool ok = g_settings_set_string(settings, "picture-uri", uri) != FALSE;
    // The dark style has its own picture; both show the new one.
    if (ok && hasKey(schema, "picture-uri-dark"))
        ok = g_settings_set_string(settings, "picture-uri-dark", uri) != FALSE;
    if (ok) ok = g_settings_set_string(settings, "picture-options", tiled ? "wallpaper" : "centered") != FALSE;
    // Written through to the profile; the desktop hears of the change from it.
    g_settings_sync();
    g_object_unref(settings);
    g_free(uri);
    return ok;
}
