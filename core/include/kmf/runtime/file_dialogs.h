// The file dialogs binding: open, save and export dialogs of the file
// dialogs library FileDlg.dll, loaded for each call from the suite's module
// folder, with their settings kept in the registry under the caller's key.
// Every binding returns the dialog's result (1 OK), or 2 when the library or
// its entry point is missing (after a message box; nothing is changed).
#pragma once

#include "kmf/export.h"
#include "kmf/records/file_dialogs.h"

KV_EXTERN_C
{
    // fileName holds 260 characters and receives the chosen path; result, when
    // given, receives 0. title is a text or a string-resource number below
    // 0x10000; filter a common-dialog filter text or null.
    KMF_API int FileDlgDoOpenDialog(DWORD flags, const char* key, HWND owner, const char* title, const char* filter,
                                    char* fileName, DWORD* result);
    // fileName (260 characters) gives the proposed name and receives the chosen
    // path; text, when given, is a buffer of 1024 characters; result receives
    // FILEDLG_RESULT_* bits.
    KMF_API int FileDlgDoSaveDialog(DWORD flags, const char* key, HWND owner, const char* title, const char* filter,
                                    char* text, char* fileName, DWORD* result);
    KMF_API int FileDlgDoExportWmfDialog(HWND owner, const char* fileName, tagEXPORTWMF* record);
    // path of at most 259 characters; a longer one is refused (2, nothing
    // changed).
    KMF_API int FileDlgDoExportBmpDialog(HWND owner, const char* path, int left, int top, int right, int bottom,
                                         tagEXPORTBMP* record);
}
