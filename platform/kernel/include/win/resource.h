// Resources of modules: look-up in the directories that resource libraries
// hand out (win/resource_directory.h). A module without the directory
// function has no resources (ERROR_RESOURCE_DATA_NOT_FOUND). Every entry and
// every string block is checked against its size before it is read: a
// damaged directory gives an error, never a read past the data.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/format.h" // MAKELANGID and the LANG_ values
#include "win/resource_directory.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815
#endif
#ifndef ERROR_RESOURCE_ENUM_USER_STOP
#define ERROR_RESOURCE_ENUM_USER_STOP 15106
#endif

using ENUMRESNAMEPROCA = BOOL(CALLBACK*)(HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam);

KV_EXTERN_C
{
    // Module handles are those of LoadLibraryA/GetModuleHandleA; NULL is the
    // program. A name or type is a MAKEINTRESOURCE number, "#<number>" or a name
    // (ignoring case).
    //
    // Languages: the exact language, then the primary language with
    // SUBLANG_NEUTRAL, then LANG_NEUTRAL, then English (United States), the
    // suite's own language, then any language of the resource. FindResourceA
    // and LoadStringA ask for LANG_NEUTRAL. LoadStringA chooses the language of
    // the whole block of 16 strings, as Win32 does.
    KV_EXPORT HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
    KV_EXPORT HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
    // The data of a found resource; hResInfo must come from FindResource* on the
    // same module (else NULL and ERROR_INVALID_HANDLE).
    KV_EXPORT HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
    KV_EXPORT LPVOID WINAPI LockResource(HGLOBAL hResData);
    KV_EXPORT DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
    KV_EXPORT BOOL WINAPI FreeResource(HGLOBAL hResData); // nothing to free: FALSE
    // Copies at most nBufferMax - 1 bytes of string uID and a terminator, never
    // cutting a UTF-8 character (so a cut text can be up to 3 bytes shorter than
    // nBufferMax - 1: a caller that grows its buffer until the text fits should
    // treat a result above nBufferMax - 5 as possibly cut); returns the bytes
    // copied. nBufferMax 0: lpBuffer is a const char** that receives the string
    // in place (terminated), the result is its length. A missing string gives 0
    // with ERROR_RESOURCE_NAME_NOT_FOUND and an empty buffer.
    KV_EXPORT int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax);
    // Each name of the type once, in directory order. FALSE with
    // ERROR_RESOURCE_TYPE_NOT_FOUND when the type has none, with
    // ERROR_RESOURCE_ENUM_USER_STOP when the callback returned FALSE.
    KV_EXPORT BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc,
                                             LONG_PTR lParam);

    // Version information of a resource library: the language its directory
    // names (win/resource_directory.h) as the one translation, with the code
    // page 65001 (the platform's ANSI code page). The file is loaded for the
    // call and freed again. A file that is no resource library, or one whose
    // directory names no language, has none: GetFileVersionInfoSizeA gives 0
    // with ERROR_RESOURCE_TYPE_NOT_FOUND (ERROR_MOD_NOT_FOUND when it cannot
    // be loaded). The block is our own; VerQueryValueA knows the sub-block
    // "\VarFileInfo\Translation" (one WORD language, WORD code page pair).
    KV_EXPORT DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
    KV_EXPORT BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
    KV_EXPORT BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID * lplpBuffer, UINT * puLen);
    // The English name of a language ("Czech", "English (United States)");
    // an id it does not know gives the name of its primary language, or
    // "Language Neutral". Copies at most cchLang - 1 characters and a
    // terminator; returns the length of the whole name.
    KV_EXPORT DWORD WINAPI VerLanguageNameA(DWORD wLang, LPSTR szLang, DWORD cchLang);
}
