// The language-resource loader (see res_loader.h).
#include "kmf/runtime/res_loader.h"

#include "win/file.h"
#include "win/guid.h"
#include "win/module.h"
#include "win/process.h"
#include "win/resource.h"
#include "win/registry.h"
#include "win/handle.h"
#include "win/sync.h"
#include "win/user.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Finds and loads the resource library for the user's language. A .lng guide file in the base
// folder holds a key, the key names a registry value under HKEY_CURRENT_USER, and that value is
// the file extension of the library to load. If this chain leads to no existing file,
// resInitFromName runs the language setup program once and follows the chain again. The base
// folder depends on file-level state, so resSetBasePath or resSetBaseModule has to be called
// before the functions that search for files.
constexpr const char* kLanguageKey = "SOFTWARE\\KAVREN\\Language";

// 0 takes the base folder from the path of g_baseModule, where null stands for the program itself;
// 1 takes it from g_externalPath. The setter called last decides.
int g_mode = 0;
HINSTANCE g_baseModule = nullptr;
char g_externalPath[MAX_PATH] = {};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A bare file name: no folder part, not "." or "..", no wildcards.
bool IsPlainName(const char* name)
{
    if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    for (const char* p = name; *p; ++p)
        if (IsSeparator(*p) || *p == '*' || *p == '?' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// Copies the whole text or nothing: a text that does not fit with its terminator gives E_FAIL and
// leaves the buffer untouched. With size 10, nine characters are the most that fit.
HRESULT CopyText(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size)) return E_FAIL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return S_OK;
}

std::string BaseFolder()
{
    char folder[MAX_PATH];
    return SUCCEEDED(resGetBasePath(folder, sizeof folder)) ? folder : std::string();
}

std::string GuideFilePath()
{
    char path[MAX_PATH];
    return SUCCEEDED(resFindGuideFile(path, sizeof path, 1)) ? path : std::string();
}

std::string ProgramFileName()
{
    char name[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, name, sizeof name);
    return name;
}

// S_FALSE reports a missing or unusable value and passes SUCCEEDED, so callers that need an
// extension must compare with S_OK.
HRESULT ReadExtensionValue(HKEY root, const char* valueName, char* extension, int size)
{
    if (!extension || size <= 0) return E_INVALIDARG;
    extension[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return S_FALSE;
    char value[64] = {};
    DWORD type = 0;
    // One byte is held back because registry data may lack its terminating zero. Even with all 63
    // bytes filled, the zero written after the query still lands inside value.
    DWORD bytes = sizeof value - 1;
    const LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return S_FALSE;
    value[bytes < sizeof value ? bytes : sizeof value - 1] = 0;
    // The value comes from the user's registry and becomes part of a file
    // name: only a short run of letters and digits is taken.
    if (!resIsValidExtension(value) || std::strlen(value) >= static_cast<size_t>(size)) return S_FALSE;
    std::strcpy(extension, value);
    return S_OK;
}

} // namespace

bool resIsValidExtension(const char* extension)
{
    if (!extension) return false;
    const size_t length = std::strlen(extension);
    // With at most eight characters, an accepted extension fits the 16-byte buffer in
    // resMakeLanguageFileName.
    if (length < 1 || length > 8) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = extension[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void resSetBasePath(const char* path)
{
    if (!path) return;
    std::string folder = path;
    if (folder.size() > MAX_PATH - 2) return;
    char full[MAX_PATH];
    // A full path keeps the base folder fixed when the current directory changes later. If the
    // call fails or the result is too long, the text is used as it was given.
    const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    if (length > 0 && length < sizeof full) folder = full;
    // The other functions append file names directly to the folder, so it has to end in a
    // separator.
    if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
    // Returning here leaves the earlier folder and mode in force, since both are changed only
    // after the last check.
    if (folder.size() >= sizeof g_externalPath) return;
    std::strcpy(g_externalPath, folder.c_str());
    g_mode = 1;
}

void resSetBaseModule(HINSTANCE module)
{
    g_mode = 0;
    g_baseModule = module;
}

HRESULT resGetBasePath(char* buffer, int size)
{
    if (!buffer || size <= 0) return E_FAIL;
    if (g_mode == 1) return CopyText(g_externalPath, buffer, size);
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_baseModule, name, sizeof name);
    // A length equal to the buffer size means the path was cut, and a cut path could name the
    // wrong folder.
    if (length == 0 || length >= sizeof name) return E_FAIL;
    std::string folder(name, length);
    const auto cut = folder.find_last_of("/\\");
    if (cut == std::string::npos) return E_FAIL;
    // The separator is kept, as in the external mode: "/opt/app/view.so" becomes "/opt/app/".
    folder.resize(cut + 1);
    return CopyText(folder, buffer, size);
}

HRESULT resFindGuideFile(char* buffer, int size, int withExtension)
{
    const std::string folder = BaseFolder();
    if (folder.empty()) return E_FAIL;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*.lng").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return E_FAIL;
    std::string name;
    do {
        // Folders that match the pattern are skipped. With several guide files, the first one the
        // search returns is used.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            name = found.cFileName;
            break;
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    if (name.empty()) return E_FAIL;
    // Removes the four characters of ".lng", so "app.lng" becomes "app"; callers that want the
    // real file name get the suffix back below.
    std::string path = folder + name.substr(0, name.size() - 4);
    if (withExtension) path += ".lng";
    return CopyText(path, buffer, size);
}

HRESULT resReadGuideFile(char* key, int size)
{
    if (!key || size <= 1) return E_FAIL;
    const std::string path = GuideFilePath();
    if (path.empty()) return E_FAIL;
    FILE* file = std::fopen(kvNativePath(path.c_str()).c_str(), "rb");
    if (!file) return E_FAIL;
    char text[256];
    // Leaves room for the terminator in key: a size of 20 reads at most 19 bytes, and 255 is the
    // limit for larger buffers.
    const int limit = size - 1 < 255 ? size - 1 : 255;
    const size_t read = std::fread(text, 1, static_cast<size_t>(limit), file);
    std::fclose(file);
    // The key ends at the first control character, so a line break and everything after it are
    // dropped.
    size_t length = 0;
    while (length < read && static_cast<unsigned char>(text[length]) >= 0x20) ++length;
    // A shorter text counts as no key, which makes resGetLanguageKey generate a new one.
    if (length < 10) return E_FAIL;
    std::memcpy(key, text, length);
    key[length] = 0;
    return S_OK;
}

// Replaces the content of a guide file that is already there. Without one the path is empty and
// the call fails, so this does not create the first guide file.
HRESULT resWriteGuideFile(const char* key)
{
    if (!key) return E_FAIL;
    const std::string path = GuideFilePath();
    if (path.empty()) return E_FAIL;
    FILE* file = std::fopen(kvNativePath(path.c_str()).c_str(), "wb");
    if (!file) return E_FAIL;
    const size_t length = std::strlen(key);
    const size_t written = std::fwrite(key, 1, length, file);
    const bool closed = std::fclose(file) == 0;
    // The result of fclose counts too, because buffered bytes may reach the disk only then and
    // fail there.
    return written == length && closed ? S_OK : E_FAIL;
}

// Returns the key from the guide file, or makes one from a new GUID and stores it so that later
// calls read the same key. A null key only ensures that one exists.
HRESULT resGetLanguageKey(char* key, unsigned size)
{
    char text[256];
    if (FAILED(resReadGuideFile(text, sizeof text))) {
        GUID guid;
        if (FAILED(CoCreateGuid(&guid)) || !kvGuidToStringA(guid, text, sizeof text)) return E_FAIL;
        const HRESULT written = resWriteGuideFile(text);
        if (FAILED(written)) return written;
    }
    if (!key) return S_OK;
    if (std::strlen(text) + 1 > size) return E_FAIL;
    std::strcpy(key, text);
    return S_OK;
}

HRESULT resReadLanguageExt(char* extension, int size)
{
    if (!extension || size <= 0) return E_INVALIDARG;
    extension[0] = 0;
    HKEY key = nullptr;
    // The key is opened only to see whether it exists. Without it the function stops here, before
    // resGetLanguageKey could write a new key into the guide file.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return S_FALSE;
    RegCloseKey(key);
    char name[256];
    const HRESULT hr = resGetLanguageKey(name, sizeof name);
    if (FAILED(hr)) return hr;
    return ReadExtensionValue(HKEY_CURRENT_USER, name, extension, size);
}

HRESULT resReadDefaultLanguage(char* extension, int size)
{
    return ReadExtensionValue(HKEY_LOCAL_MACHINE, "deflanguage", extension, size);
}

HRESULT resWriteLanguageExt(const char* extension)
{
    // The same rule is applied when the value is read, so an extension refused here could not be
    // read back either.
    if (!resIsValidExtension(extension)) return E_INVALIDARG;
    char name[256];
    const HRESULT hr = resGetLanguageKey(name, sizeof name);
    if (FAILED(hr)) return hr;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kLanguageKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    const LSTATUS status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(extension),
                                          static_cast<DWORD>(std::strlen(extension) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT resMakeLanguageFileName(const char* baseName, char* buffer, int size)
{
    if (!IsPlainName(baseName)) return E_FAIL;
    char extension[16];
    // S_FALSE has to count as failure here: the extension is then empty and the file name would
    // end in a bare dot.
    if (resReadLanguageExt(extension, sizeof extension) != S_OK) return E_FAIL;
    const std::string folder = BaseFolder();
    if (folder.empty()) return E_FAIL;
    // For example, folder "/app/", base name "viewRes" and extension "deu" give
    // "/app/viewRes.deu".
    return CopyText(folder + baseName + "." + extension, buffer, size);
}

HRESULT resFileExists(const char* path)
{
    if (!path || !*path) return E_FAIL;
    struct stat st;
    return ::stat(kvNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? S_OK : E_FAIL;
}

HRESULT resRunLanguageSetup(int silent)
{
    const std::string folder = BaseFolder();
    if (folder.empty()) return E_FAIL;
    const std::string program = folder + "LangPick.exe";
    // An argument vector: no shell and no command-line parsing in between.
    const char* argv[] = {program.c_str(), silent ? "/silent" : nullptr, nullptr};
    PROCESS_INFORMATION info{};
    if (!kvCreateProcessArgv(program.c_str(), argv, nullptr, &info)) return E_FAIL;
    // The caller reads the registry again as soon as this returns, so the setup program must have
    // finished. Its exit code is not looked at; S_OK only means that it started and ended.
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return S_OK;
}

// Writes the language name from the file's version information. The function gets no size for
// name, so the caller must provide room for 129 characters with the terminator; null only asks
// whether a language is recorded.
HRESULT resGetFileLanguageName(const char* path, char* name)
{
    if (name) name[0] = 0;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return S_FALSE;
    std::vector<BYTE> block(size);
    void* translation = nullptr;
    UINT length = 0;
    // A translation entry is two 16-bit words, language then code page, hence the minimum of four
    // bytes. Only the language of the first entry is used.
    if (!GetFileVersionInfoA(path, handle, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return S_FALSE;
    WORD language = 0;
    std::memcpy(&language, translation, sizeof language);
    char text[129];
    VerLanguageNameA(language, text, sizeof text);
    if (name) std::strcpy(name, text);
    return S_OK;
}

// The meaning of argument depends on code: a pointer to the file name for 9, a module handle for
// 10, and ignored otherwise. With exitProcess set the call does not return.
void resShowError(int code, int exitProcess, LONG_PTR argument)
{
    char text[1024];
    switch (code) {
    case 1:
        std::snprintf(text, sizeof text, "Language enumeration guide file not found! (extension: %s)", ".lng");
        break;
    case 2: std::snprintf(text, sizeof text, "Failed to start language setting application!"); break;
    case 3: std::snprintf(text, sizeof text, "Error when generating unique registry key!"); break;
    case 4: std::snprintf(text, sizeof text, "Error enumerating language packs!"); break;
    case 5: std::snprintf(text, sizeof text, "No language pack instaled!"); break;
    case 6: std::snprintf(text, sizeof text, "Error when writing extension to registry!"); break;
    case 7: std::snprintf(text, sizeof text, "Failed to load resources!"); break;
    case 8: std::snprintf(text, sizeof text, "GuideFile and DefaultResources(.dll) are missing!"); break;
    case 9:
        std::snprintf(text, sizeof text, "Failed to load resource file: %s",
                      argument ? reinterpret_cast<const char*>(argument) : "");
        break;
    case 10:
        std::snprintf(text, sizeof text,
                      "Failed to locate module (HINSTANCE=%i) for which to load load resource in resInitFromModule",
                      static_cast<int>(argument));
        break;
    default: std::snprintf(text, sizeof text, "Unknown error"); break;
    }
    std::string message = text;
    message += "\nCurrent module:";
    message += ProgramFileName();
    if (g_mode == 0) {
        char name[MAX_PATH] = {};
        GetModuleFileNameA(g_baseModule, name, sizeof name);
        char handle[64];
        std::snprintf(handle, sizeof handle, " (HINSTANCE=%i)",
                      static_cast<int>(reinterpret_cast<INT_PTR>(g_baseModule)));
        message += "\nBasePath extract from HINSTANCE = ";
        message += name;
        message += handle;
    } else if (g_mode == 1) {
        message += "\nBasePath extract from Extenal Path = ";
        message += g_externalPath;
    } else {
        message += "\nBasePath extract mode is unknown";
    }
    MessageBoxA(nullptr, message.c_str(), nullptr, MB_ICONERROR);
    if (exitProcess) ExitProcess(static_cast<UINT>(-1));
}

HRESULT resInitFromModule(HINSTANCE module, HINSTANCE* library)
{
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, name, sizeof name);
    // The error call ends the process, so the line below runs only with a complete path in name.
    if (length == 0 || length >= sizeof name) resShowError(10, 1, reinterpret_cast<LONG_PTR>(module));
    return resInitFromFile(name, library);
}

// Derives the resource name from a program path: "/opt/app/view.exe" becomes "view" and then
// "viewRes". The folder is dropped because the search uses the base folder instead.
HRESULT resInitFromFile(const char* fileName, HINSTANCE* library)
{
    std::string name = fileName ? fileName : "";
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return resInitFromName((name + "Res").c_str(), library);
}

HRESULT resInitFromName(const char* baseName, HINSTANCE* library)
{
    // Cleared first, so that each failure path below leaves the caller with a null handle.
    if (library) *library = nullptr;
    if (!IsPlainName(baseName)) {
        resShowError(7, 1, 0);
        return E_FAIL;
    }
    char path[MAX_PATH];
    char guide[MAX_PATH];
    // Without a guide file there is no language choice, and a single library with the extension
    // .dll is expected in the base folder.
    if (FAILED(resFindGuideFile(guide, sizeof guide, 1))) {
        const std::string single = BaseFolder() + baseName + ".dll";
        if (single.size() >= sizeof path || FAILED(resFileExists(single.c_str()))) {
            resShowError(8, 1, 0);
            return E_FAIL;
        }
        std::strcpy(path, single.c_str());
    } else if (FAILED(resMakeLanguageFileName(baseName, path, sizeof path)) || FAILED(resFileExists(path))) {
        // Either no extension is stored or its file is missing. The setup program gets one silent
        // run to correct that; if the second look also fails, error 7 is shown instead of trying
        // again.
        if (FAILED(resRunLanguageSetup(1))) {
            resShowError(2, 1, 0);
            return E_FAIL;
        }
        if (FAILED(resMakeLanguageFileName(baseName, path, sizeof path)) || FAILED(resFileExists(path))) {
            resShowError(7, 1, 0);
            return E_FAIL;
        }
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        resShowError(9, 1, reinterpret_cast<LONG_PTR>(path));
        return E_FAIL;
    }
    if (library) *library = module;
    return S_OK;
}

HRESULT resDone(HINSTANCE library)
{
    if (library) FreeLibrary(library);
    return S_OK;
}
