// The desktop's own guess of a file's content type, for files the MIME
// database leaves untyped (see mime_apps.h).
#include "mime_apps.h"

#include <gio/gio.h>

namespace kvsh {

std::string GuessContentType(const std::string& path)
{
    std::string type;
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (info) {
        if (const char* t = g_file_info_get_content_type(info)) {
            gchar* mime = g_content_type_get_mime_type(t);
            if (mime) type = mime;
            g_free(mime);
        }
        g_object_unref(info);
    }
    return type;
}

} // namespace kvsh
