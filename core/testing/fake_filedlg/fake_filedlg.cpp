// The stand-in dialog library.
#include "fake_filedlg.h"

#include <cstring>

#include "kmf/records/file_dialogs.h"

namespace {

// Static storage starts it zeroed. A reply of 0 is a real value, so a test that wants a choice
// left alone has to store -1 in it.
FakeFileDlgStateBlock g_state;

// Tells a null argument from an empty one through isNull, as both leave an empty dest. strncpy
// adds no terminator when src fills the buffer, hence the explicit last byte.
void CopyText(char* dest, size_t size, const char* src, bool* isNull)
{
    if (isNull) *isNull = src == nullptr;
    dest[0] = 0;
    if (src) {
        std::strncpy(dest, src, size - 1);
        dest[size - 1] = 0;
    }
}

// strncpy pads with zeros, so a shorter name leaves no tail of a longer one; the last byte is not
// written here and keeps its zero.
void Begin(const char* entry)
{
    ++g_state.seen.calls;
    std::strncpy(g_state.seen.entry, entry, sizeof g_state.seen.entry - 1);
}

void Reply(int* value, int reply)
{
    if (value && reply != -1) *value = reply;
}

} // namespace

// The entry points with the types the binding calls them by.
extern "C" {
// A definition below whose parameters differ from its type here does not compile, since C linkage
// allows no overloads.
KV_EXPORT FILEDLG_GETFILEOPEN_FN GetFileOpen;
KV_EXPORT FILEDLG_GETFILESAVE_FN GetFileSave;
KV_EXPORT FILEDLG_DOEXPORTWMF_FN DoDlgExportWmf;
KV_EXPORT FILEDLG_DOEXPORTBMP_FN DoDlgExportBmp;
}

extern "C" KV_EXPORT FakeFileDlgStateBlock* FakeFileDlgState()
{
    return &g_state;
}

// Records the arguments before writing the reply, because folder, filterIndex and preview are both
// input and output.
extern "C" KV_EXPORT int GetFileOpen(const char* filter, char* fileName, int size, HWND, DWORD flags, const char* title,
                                     char* folder, int* filterIndex, int* preview)
{
    FakeFileDlgCall& s = g_state.seen;
    Begin("GetFileOpen");
    CopyText(s.filter, sizeof s.filter, filter, &s.filterNull);
    CopyText(s.title, sizeof s.title, title, &s.titleNull);
    CopyText(s.folder, sizeof s.folder, folder, nullptr);
    s.size = size;
    s.flags = flags;
    // -1 records that the caller passed no pointer.
    s.filterIndex = filterIndex ? *filterIndex : -1;
    s.preview = preview ? *preview : -1;
    const FakeFileDlgReply& r = g_state.reply;
    // size does not limit this copy: fileName and folder must each hold 260 bytes, and strncpy
    // zero-fills up to its limit.
    std::strncpy(fileName, r.fileName, 259);
    fileName[259] = 0;
    std::strncpy(folder, r.folder, 259);
    folder[259] = 0;
    Reply(filterIndex, r.filterIndex);
    Reply(preview, r.preview);
    return r.result;
}

// Unlike GetFileOpen, reads filterIndex and the four choices without a null check, so the caller
// must pass them all.
extern "C" KV_EXPORT int GetFileSave(const char* filter, char* fileName, int size, char* text, int textSize, HWND,
                                     DWORD flags, const char* title, char* folder, int* filterIndex, int* password,
                                     int* selected, int* compressed, int* preview)
{
    FakeFileDlgCall& s = g_state.seen;
    Begin("GetFileSave");
    CopyText(s.filter, sizeof s.filter, filter, &s.filterNull);
    CopyText(s.title, sizeof s.title, title, &s.titleNull);
    CopyText(s.folder, sizeof s.folder, folder, nullptr);
    s.size = size;
    s.textSize = textSize;
    s.textNull = text == nullptr;
    s.flags = flags;
    s.filterIndex = *filterIndex;
    s.password = *password;
    s.selected = *selected;
    s.compressed = *compressed;
    s.preview = *preview;
    const FakeFileDlgReply& r = g_state.reply;
    // Here size is the limit and must be at least 1: with 260, up to 259 characters are copied and
    // byte 259 ends the text.
    std::strncpy(fileName, r.fileName, static_cast<size_t>(size) - 1);
    fileName[size - 1] = 0;
    std::strncpy(folder, r.folder, 259);
    folder[259] = 0;
    Reply(filterIndex, r.filterIndex);
    // A hidden choice comes back as it went in.
    if (*password) Reply(password, r.password);
    if (*selected) Reply(selected, r.selected);
    if (*compressed) Reply(compressed, r.compressed);
    Reply(preview, r.preview);
    return r.result;
}

extern "C" KV_EXPORT int DoDlgExportWmf(HWND, tagEXPORTWMF* record)
{
    Begin("DoDlgExportWmf");
    // Copied before the edits below, so the test sees the options as the caller sent them.
    std::memcpy(g_state.seen.record, record, sizeof *record);
    if (g_state.reply.result == 1 && g_state.reply.changeRecord) {
        record->posTab = 3;
        record->isPlaceableHeader = 0;
        record->isSeparateColor = 1;
        record->colorSeparate = 4;
    }
    return g_state.reply.result;
}

extern "C" KV_EXPORT int DoDlgExportBmp(HWND, tagEXPORTBMP* record, const char* title)
{
    Begin("DoDlgExportBmp");
    CopyText(g_state.seen.title, sizeof g_state.seen.title, title, &g_state.seen.titleNull);
    std::memcpy(g_state.seen.record, record, sizeof *record);
    // Any result other than 1 returns the record unchanged, even with changeRecord set.
    if (g_state.reply.result == 1 && g_state.reply.changeRecord) {
        record->posTab = 2;
        record->sizeX = 1024;
        record->sizeY = 768;
        record->jpegQuality = 90;
        record->bkgndcolor = 0x123456;
    }
    return g_state.reply.result;
}
