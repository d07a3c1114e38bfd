// The outside libraries the viewer reaches by name: the vector preview
// library (kvl32c.dll) and the file dialogs library (FileDlg.dll). Each is
// one interface; the program's implementation loads the library by absolute
// path from the module folder, and tests install their own.
#pragma once

#include "kmf/records/file_dialogs.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/types.h"

#include <string>

namespace kpv {

// The vector preview library's information record.
struct VectorInfo {
    int code;
    char text[64];
    int width;
    int height;
    int fileSize;
    char reserved[24];
};

class VectorLibrary {
public:
    virtual ~VectorLibrary() = default;
    virtual void Init() {}
    virtual void Free() {}
    virtual short GetInfoFile(const char* path, VectorInfo* info) = 0;
    virtual short LoadImage(const char* path) = 0;
    virtual void DeleteImage(short drawing) = 0;
    virtual BOOL StretchDraw(HDC dc, int left, int top, int right, int bottom, short drawing) = 0;
    // Width and height in hundredths of a millimetre; the caller deletes hMF.
    virtual BOOL GetMetafile(METAFILEPICT* picture, short drawing) = 0;
    virtual short GetFormatFileExt(const char* path) = 0;
    virtual BOOL SaveImage(short drawing, const char* path, int code) = 0;
    virtual BOOL CopyImageToClipboard(HWND window, short drawing) = 0;
    virtual short CreateImageFromClipboard(HWND window) = 0;
    // The import list: its length, and entry index's extension (with its
    // dot) and description; FALSE past the end.
    virtual short CountImportFormats() { return 0; }
    virtual BOOL EnumerateImportFormat(int, std::string&, std::string&) { return FALSE; }
};

// The installed library: the test's, else the one loaded from the module
// folder (which answers "unknown" to everything while it is missing).
VectorLibrary& Vectors();
// Tests only; null goes back to the module's library.
void SetVectorLibrary(VectorLibrary* library);

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // FALSE when neither the library nor a fallback can ask.
    virtual BOOL Available(bool forExport) = 0;
    virtual int GetFileOpen(char* file, int size, HWND owner, DWORD flags, const char* title, char* folder,
                            int* filterIndex, int* preview) = 0;
    virtual int GetFileSave(const char* filters, char* name, int size, HWND owner, DWORD flags, const char* title,
                            char* folder, int* filterIndex, int* preview) = 0;
    virtual int DoDlgExportBmp(HWND owner, tagEXPORTBMP* record, const char* text) = 0;
};

FileDialogs& Dialogs();
void SetFileDialogs(FileDialogs* dialogs);

// "<module folder>/<name>": libraries are loaded by absolute path only.
std::string ModulePath(const char* name);

} // namespace kpv

#include <functional>
#include <vector>

namespace kpv {

// Starts argv[0] (an absolute path) with its arguments, no shell: 0 when it
// runs, 2 when the program is missing, another value for other failures.
int StartProgram(const std::vector<std::string>& argv);
// Tests only: an empty function goes back to starting processes.
using ProgramStarter = std::function<int(const std::vector<std::string>& argv)>;
void SetProgramStarter(ProgramStarter starter);

} // namespace kpv
