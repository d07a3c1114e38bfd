// FindExecutableA over the desktop's MIME database: the default program of
// the file's content type (see win/shell.h).
#include "win/shell.h"

#include <gio/gio.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Finds the default program for a file: GIO gives the content type, then the type's default
// application, whose executable is resolved through PATH. FindExecutableA writes the full path to
// lpResult, or returns an SE_ERR_ code and leaves it an empty string.
HINSTANCE answer(INT_PTR code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

KV_EXTERN_C
{
    HINSTANCE WINAPI FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult)
    {
        if (lpResult) *lpResult = '\0';
        if (!lpFile || !*lpFile || !lpResult) return answer(SE_ERR_FNF);
        std::error_code ec;
        fs::path path(lpFile);
        // lpDirectory matters only for relative names.
        if (path.is_relative() && lpDirectory && *lpDirectory) path = fs::path(lpDirectory) / path;
        if (!fs::exists(path, ec)) return answer(SE_ERR_FNF);
        GFile* file = g_file_new_for_path(path.c_str());
        GFileInfo* info =
            g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        g_object_unref(file);
        const char* type = info ? g_file_info_get_content_type(info) : nullptr;
        GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
        // The type string belongs to info, so info is released only after the lookup.
        if (info) g_object_unref(info);
        if (!app) return answer(SE_ERR_NOASSOC);
        std::string program;
        if (const char* executable = g_app_info_get_executable(app)) {
            gchar* found = g_find_program_in_path(executable);
            program = found ? found : "";
            g_free(found);
        }
        g_object_unref(app);
        // MAX_PATH includes the terminating null, so the longest path that fits is one shorter.
        if (program.empty() || program.size() >= MAX_PATH) return answer(SE_ERR_NOASSOC);
        std::memcpy(lpResult, program.c_str(), program.size() + 1);
        // Win32 callers take any value above 32 as success.
        return answer(42);
    }
}
