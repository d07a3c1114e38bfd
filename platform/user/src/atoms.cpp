// Registered names: window messages, window classes and clipboard formats
// share one table of numbers from 0xC000, names compared ignoring case.
#include "atoms.h"
#include "defproc.h"
#include "user_state.h"

#include "win/errors.h"

#include <cstring>

namespace kvuser {

// Finds names by a folded key and keeps each one's number and first spelling in two maps under the
// shared state's mutex. Window messages and clipboard formats both register through addAtom, so
// one name registered both ways gives one number. atomName goes back from the number to the
// spelling.
std::string foldName(const char* s)
{
    std::string r = s ? s : "";
    // Folds A to Z alone; other bytes stay as they are, whatever the locale.
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

UINT addAtom(const char* name)
{
    if (!name || !*name || std::strlen(name) > 255) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = foldName(name);
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto it = s.atomsByName.find(key);
    // After "Foo", registering "FOO" returns the same number and the stored spelling stays "Foo".
    if (it != s.atomsByName.end()) return it->second;
    // Atoms are 16 bits wide. Past 0xFFFF new names fail, while known ones were already answered
    // above.
    if (s.nextAtom > 0xFFFF) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT a = s.nextAtom++;
    s.atomsByName[key] = a;
    s.atomNames[a] = name;
    return a;
}

bool findAtom(const char* name, UINT* out)
{
    std::lock_guard lk(st().mx);
    auto it = st().atomsByName.find(foldName(name));
    if (it == st().atomsByName.end()) return false;
    *out = it->second;
    return true;
}

std::string atomName(UINT atom)
{
    std::lock_guard lk(st().mx);
    auto it = st().atomNames.find(atom);
    return it == st().atomNames.end() ? std::string() : it->second;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    UINT WINAPI RegisterWindowMessageA(LPCSTR name)
    {
        return addAtom(name);
    }

    UINT WINAPI RegisterClipboardFormatA(LPCSTR name)
    {
        return addAtom(name);
    }

    int WINAPI GetClipboardFormatNameA(UINT format, LPSTR buf, int max)
    {
        if (!buf || max <= 0) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Numbers below 0xC000 are not registered names, so predefined formats take the error
        // path.
        std::string n = format >= 0xC000 ? atomName(format) : std::string();
        if (n.empty()) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return copyText(n, buf, static_cast<size_t>(max));
    }
}
