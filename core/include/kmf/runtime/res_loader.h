// The language-resource loader: finds and loads the resource library of a
// program, beside it (single language, "<name>Res.dll") or as the language
// pack that a guide file "*.lng" and the user's registry choose
// ("<name>Res.<extension>"). A source unit that each deliverable with a user
// interface compiles into itself; its functions stay private to it.
#pragma once

#include "win/types.h"

// 0 on success, E_FAIL (or the error of a step) otherwise, unless noted.
void resSetBasePath(const char* path);
void resSetBaseModule(HINSTANCE module);
HRESULT resInitFromModule(HINSTANCE module, HINSTANCE* library);
HRESULT resInitFromFile(const char* fileName, HINSTANCE* library);
HRESULT resInitFromName(const char* baseName, HINSTANCE* library);
HRESULT resDone(HINSTANCE library);
HRESULT resGetBasePath(char* buffer, int size);
HRESULT resFindGuideFile(char* buffer, int size, int withExtension);
HRESULT resReadGuideFile(char* key, int size);
HRESULT resWriteGuideFile(const char* key);
HRESULT resGetLanguageKey(char* key, unsigned size);
// 0 with a valid extension, 1 when there is none (or it is not 1 to 8
// letters and digits).
HRESULT resReadLanguageExt(char* extension, int size);
HRESULT resReadDefaultLanguage(char* extension, int size);
HRESULT resWriteLanguageExt(const char* extension);
HRESULT resMakeLanguageFileName(const char* baseName, char* buffer, int size);
HRESULT resFileExists(const char* path);
HRESULT resRunLanguageSetup(int silent);
HRESULT resGetFileLanguageName(const char* path, char* name);
void resShowError(int code, int exitProcess, LONG_PTR argument);

// A language extension as the loader accepts it: 1 to 8 ASCII letters and
// digits.
bool resIsValidExtension(const char* extension);
