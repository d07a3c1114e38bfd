// Help: a help file's pages shown in the desktop's browser.
//
// A help file "Name.chm" is a folder of that name holding HTML pages:
// index.html is the table of contents, and contexts.txt maps help contexts
// to pages, one "number page" pair a line ('#' starts a comment). A topic is
// named as "Name.chm::/page.html" or by dwData of HH_DISPLAY_TOPIC. Without
// the folder or the page nothing opens and the call gives null; nothing is
// reported. A page that no opener can show gives null too, and the first
// time in a run a message box names the page's path. When a page opens, the
// result is the desktop window: the browser's own window belongs to another
// program.
#pragma once

#include "win/shell.h"

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_FINDER 0x0000u
#define HH_DISPLAY_TOC 0x0001u
#define HH_DISPLAY_INDEX 0x0002u
#define HH_DISPLAY_SEARCH 0x0003u
#define HH_HELP_CONTEXT 0x000Fu
#define HH_CLOSE_ALL 0x0012u
#define HH_INITIALIZE 0x001Cu   // dwData: a DWORD_PTR* that receives the cookie
#define HH_UNINITIALIZE 0x001Du // dwData: the cookie

KV_EXTERN_C
{
    KV_SHELL_API HWND WINAPI HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
}

#ifdef __cplusplus
#include <string>

// A program's help file: "<program folder>/<program name><language>.chm",
// where <language> is the extension of the program's resource library
// ("KViewerRes.US" gives ".US"); a library without a language ("Name.dll")
// adds none.
KV_SHELL_API std::string kvProgramHelpFile(HMODULE resources);

// What a program's help request shows: the context's page of the help
// file, else the file's contents, owned by the desktop. The window, or null
// when neither opens.
KV_SHELL_API HWND kvShowHelpContext(const std::string& file, DWORD_PTR context);
#endif
