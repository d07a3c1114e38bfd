// The stand-in export library.
#include "fake_export_library.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Zeroed at load, so result starts as S_OK and a target is written until a test sets a failure.
FakeExportLibraryStateBlock g_state{};

// Null becomes an empty string, and a text too long for the buffer is cut but still terminated.
void Copy(char* into, size_t size, const char* text)
{
    std::snprintf(into, size, "%s", text ? text : "");
}

} // namespace

extern "C" KV_EXPORT FakeExportLibraryStateBlock* FakeExportLibraryState()
{
    return &g_state;
}

extern "C" KV_EXPORT HRESULT gdsfTranslateFile(const char* sourceMetafile, const char* targetPath, HWND parent)
{
    ++g_state.calls;
    Copy(g_state.source, sizeof g_state.source, sourceMetafile);
    Copy(g_state.target, sizeof g_state.target, targetPath);
    g_state.parent = parent;
    struct stat st {};
    // The mask drops the file type: a regular file of mode 0100600 is recorded as 0600.
    g_state.sourceMode = stat(sourceMetafile, &st) == 0 ? st.st_mode & 07777 : 0;
    g_state.sourceBytes = g_state.sourceMode ? static_cast<long>(st.st_size) : -1;
    const std::string folder = std::string(sourceMetafile).substr(0, std::string(sourceMetafile).rfind('/'));
    g_state.folderMode = stat(folder.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    std::vector<char> bytes;
    if (FILE* in = std::fopen(sourceMetafile, "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(in);
    }
    // Cleared first, so a 10-byte source leaves 12 zero bytes and nothing of the previous call.
    std::memset(g_state.head, 0, sizeof g_state.head);
    std::memcpy(g_state.head, bytes.data(), bytes.size() < sizeof g_state.head ? bytes.size() : sizeof g_state.head);
    // Checked only after the recording, so a call told to fail still shows what it received.
    if (g_state.result != S_OK) return g_state.result;
    FILE* out = std::fopen(targetPath, "wb");
    if (!out) return E_FAIL;
    std::fputs(FAKE_EXPORT_MARK, out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Buffered output may reach the disk only here, so a failed close counts as a failed export.
    return std::fclose(out) == 0 ? S_OK : E_FAIL;
}
