// The exported dialog functions of FileDlg.dll, undecorated; the records
// are those of the core library's binding.
#pragma once

#include "kmf/records/file_dialogs.h"
#include "win/types.h"

extern "C" {
KV_EXPORT int GetFileOpen(const char* filter, char* path, int pathSize, HWND parent, unsigned flags, const char* title,
                          char* folder, int* filterIndex, int* preview);
KV_EXPORT int GetFileSave(const char* filter, char* path, int pathSize, char* comment, int commentSize, HWND parent,
                          unsigned flags, const char* title, char* folder, int* filterIndex, int* password,
                          int* selected, int* compressed, int* preview);
KV_EXPORT int DoDlgExportBmp(HWND parent, tagEXPORTBMP* rec, const char* title);
KV_EXPORT int DoDlgExportWmf(HWND parent, tagEXPORTWMF* rec);
}
