// Stands in for the language-setting program: started with "/silent" it
// stores the extension it was given under the installation's language key.
// Arguments: key extension [/silent]. With the extension "-" it stores
// nothing. It creates the file KMF_LANGPICK_MARK names, to show it ran.
#include "win/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[argc - 1], "/silent") != 0) return 2;
    if (const char* folder = std::getenv("KMF_LANGPICK_MARK")) {
        if (FILE* file = std::fopen(folder, "wb")) std::fclose(file);
    }
    if (std::strcmp(argv[2], "-") == 0) return 0;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVREN\\Language", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 3;
    const LSTATUS status = RegSetValueExA(key, argv[1], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[2]),
                                          static_cast<DWORD>(std::strlen(argv[2]) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 4;
}
