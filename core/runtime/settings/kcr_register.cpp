// COM registration helpers.
#include "kmf/runtime/kcr_register.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kmf/runtime/kstring.h"
#include "win/com.h"

namespace {

// MakePath takes an array of exactly this size, so the longest accepted path is 255 characters
// plus the terminator.
constexpr size_t kPathSize = 256; // key paths
constexpr DWORD kNameSize = 256;  // enumerated subkey names (255 characters)

// Formats a key path; false when it does not fit.
template <class... Args>
bool MakePath(char (&buffer)[kPathSize], const char* format, Args... args)
{
    // snprintf returns the length the full text needs, so a result of 256 or more means the path
    // was cut. A cut path would address a different key, which is why callers give up instead of
    // using it.
    const int n = std::snprintf(buffer, kPathSize, format, args...);
    return n >= 0 && static_cast<size_t>(n) < kPathSize;
}

// Owns one open registry handle and closes it at the end of its scope, so the many early returns
// below need no cleanup of their own.
class Key {
public:
    Key() = default;
    ~Key()
    {
        if (m_key) RegCloseKey(m_key);
    }
    // For the registry calls that fill in a handle. Use it on an empty Key only, as a handle
    // already held would be overwritten without being closed.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    // Two copies would close the same handle twice.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY m_key = nullptr;
};

// A null name writes the key's default value, any other name the value so called. The stored size
// includes the terminator, as REG_SZ expects: "Both" is written as 5 bytes.
bool SetDefault(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text)) + 1) == ERROR_SUCCESS;
}

// Keys nest at most this deep (as in the classic registry): a deeper walk
// is a damaged file (a key that is its own child, a name that opens its
// parent) and stops with E_FAIL, deleting nothing.
constexpr int kMaxTreeDepth = 512;

// Root\subkey and everything below it, children first.
HRESULT DeleteTree(HKEY root, const char* subkey, int depth = 0)
{
    // The key named by the caller is depth 0, so depths 0 to 511 are opened. Each level holds an
    // open handle and a name buffer, which this test also bounds.
    if (depth >= kMaxTreeDepth) return E_FAIL;
    Key key;
    if (RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) return E_FAIL;
    HRESULT hr = S_OK;
    for (;;) {
        char name[kNameSize];
        // Set again in each round, because RegEnumKeyExA replaces it with the length of the name
        // it returned.
        DWORD length = kNameSize;
        // The index stays 0 because each successful round deletes the first subkey and the next
        // one takes its place; counting up would skip keys. A failed delete leaves the loop, so it
        // cannot spin on the same name.
        const LSTATUS status = RegEnumKeyExA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            hr = E_FAIL;
            break;
        }
        hr = DeleteTree(key.get(), name, depth + 1);
        if (FAILED(hr)) break;
    }
    // The key itself stays when anything below it could not be removed. Subkeys deleted before the
    // failure are not restored.
    if (FAILED(hr)) return hr;
    // The handle is closed before the delete, since a deleted key lingers while handles to it are
    // open, and then cleared so the destructor does not close it again. RegDeleteKeyA refuses a
    // key that still has subkeys, hence children first.
    RegCloseKey(key.get());
    *key.out() = nullptr;
    return RegDeleteKeyA(root, subkey) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// The file classes each kind of handler is written under. Registering and unregistering share
// these tables, so dropping an entry would leave keys from earlier registrations behind.
const char* const kContextMenuRoots[] = {"*", "drive", "directory", "folder"};
const char* const kCopyHookRoots[] = {"*", "directory"};
const char* const kPropertySheetRoots[] = {"*"};

template <size_t N>
HRESULT RegisterHandler(const char* const (&roots)[N], const char* kind, const char* name, const CLSID* clsid)
{
    // Room for the 38 characters of a CLSID text and its terminator.
    char text[40];
    HRESULT hr = KCRCLSIDToString(clsid, text);
    if (FAILED(hr)) return hr;
    for (const char* root : roots) {
        char path[kPathSize];
        // For the root "drive" and a context menu handler named Foo the path is
        // drive\shellex\ContextMenuHandlers\Foo, with the CLSID text as its default value. The
        // loop stops at the first failure, and roots already written keep their keys.
        if (!name || !MakePath(path, "%s\\shellex\\%s\\%s", root, kind, name)) return E_INVALIDARG;
        hr = KCRSetKeyValue(HKEY_CLASSES_ROOT, path, text);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

template <size_t N>
HRESULT UnregisterHandler(const char* const (&roots)[N], const char* kind, const char* name)
{
    for (const char* root : roots) {
        char path[kPathSize];
        // The result is ignored on purpose of the loop: a handler missing under one root must not
        // keep the others from being removed. The function therefore returns S_OK even for a null
        // name or a path that does not fit.
        if (name && MakePath(path, "%s\\shellex\\%s\\%s", root, kind, name)) KCRUnregisterKey(HKEY_CLASSES_ROOT, path);
    }
    return S_OK;
}

} // namespace

// Returns a new[] copy that the caller releases with delete[]. Null comes back for null input, for
// a conversion that yields no characters and when memory runs out.
char* UniToTChar(const WCHAR* text)
{
    if (!text) return nullptr;
    // The first call has no buffer and only measures; the second one converts.
    const int size = KStrWideToAnsi(nullptr, text, 0);
    if (size <= 0) return nullptr;
    // The extra character and the final zero terminate the copy whether or not the measured size
    // already counts a terminator.
    char* copy = new (std::nothrow) char[static_cast<size_t>(size) + 1];
    if (!copy) return nullptr;
    KStrWideToAnsi(copy, text, size + 1);
    copy[size] = 0;
    return copy;
}

// The counterpart of UniToTChar, with the same two passes, the same null results and the same
// delete[] duty for the caller.
WCHAR* TCharToUni(const char* text)
{
    if (!text) return nullptr;
    const int size = KStrAnsiToWide(nullptr, text, 0);
    if (size <= 0) return nullptr;
    WCHAR* copy = new (std::nothrow) WCHAR[static_cast<size_t>(size) + 1];
    if (!copy) return nullptr;
    KStrAnsiToWide(copy, text, size + 1);
    copy[size] = 0;
    return copy;
}

// The buffer must hold at least 39 characters. Null arguments, a failed conversion and an overlong
// text all report E_OUTOFMEMORY, while an error from StringFromCLSID is passed on as it is.
HRESULT KCRCLSIDToString(const CLSID* clsid, char* buffer)
{
    if (!buffer || !clsid) return E_OUTOFMEMORY;
    LPOLESTR wide = nullptr;
    const HRESULT hr = StringFromCLSID(*clsid, &wide);
    if (FAILED(hr)) return hr;
    char* text = UniToTChar(wide);
    // StringFromCLSID allocates with the COM task allocator, so this text needs CoTaskMemFree
    // while the converted copy needs delete[]. Freeing it before the null check covers both
    // outcomes.
    CoTaskMemFree(wide);
    if (!text) return E_OUTOFMEMORY;
    const size_t length = std::strlen(text);
    if (length > 38) { // the registry form is exactly 38 characters
        delete[] text;
        return E_OUTOFMEMORY;
    }
    std::memcpy(buffer, text, length + 1);
    delete[] text;
    return S_OK;
}

// Creates the key and any missing parents, or opens an existing one, then replaces its default
// value. Other values in the key are left as they are.
HRESULT KCRSetKeyValue(HKEY root, const char* subkey, const char* text)
{
    if (!subkey || !text) return E_FAIL;
    Key key;
    if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(),
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    return SetDefault(key.get(), nullptr, text) ? S_OK : E_FAIL;
}

// Writes the description as the default value of CLSID\{...}, and the module path as the default
// value of a server subkey below it. Bits 4 to 7 of flags choose that subkey, bits 0 to 3 the
// threading model, and KCR_OVERWRITE permits changing an existing entry.
HRESULT KCRRegisterCOMObject(unsigned flags, const CLSID* clsid, const char* modulePath, const char* description)
{
    char text[40];
    HRESULT hr = KCRCLSIDToString(clsid, text);
    if (FAILED(hr)) return hr;
    if (!modulePath || !description) return E_FAIL;
    // Refused flags are found before anything is written.
    const char* server;
    switch (flags & 0xF0u) {
    case KCR_INPROC_SERVER: server = "InprocServer32"; break;
    case KCR_INPROC_HANDLER: server = "InprocHandler32"; break;
    case KCR_LOCAL_SERVER: server = "LocalServer32"; break;
    default: return E_FAIL;
    }
    const char* model;
    switch (flags & 0x0Fu) {
    // A null model means that the server key is to have no ThreadingModel value.
    case KCR_THREADING_NONE: model = nullptr; break;
    case KCR_THREADING_APARTMENT: model = "Apartment"; break;
    case KCR_THREADING_FREE: model = "Free"; break;
    case KCR_THREADING_BOTH: model = "Both"; break;
    default: return E_FAIL;
    }
    Key classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, classes.out()) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        classes.out(), nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    Key entry;
    DWORD disposition = 0;
    if (RegCreateKeyExA(classes.get(), text, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, entry.out(),
                        &disposition) != ERROR_SUCCESS)
        return E_FAIL;
    // The disposition tells a key just created from one that was already there. S_OK here says
    // that the class has an entry, not that the entry names this module.
    if (disposition == REG_OPENED_EXISTING_KEY && !(flags & KCR_OVERWRITE))
        return S_OK; // an existing registration stays untouched
    if (!SetDefault(entry.get(), nullptr, description)) return E_FAIL;
    Key serverKey;
    if (RegCreateKeyExA(entry.get(), server, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        serverKey.out(), nullptr) != ERROR_SUCCESS ||
        !SetDefault(serverKey.get(), nullptr, modulePath))
        return E_FAIL;
    if (model) {
        if (!SetDefault(serverKey.get(), "ThreadingModel", model)) return E_FAIL;
    } else {
        // The result is not checked, since the value is normally absent already.
        RegDeleteValueA(serverKey.get(), "ThreadingModel"); // rewritten without one
    }
    return S_OK;
}

// Removes the class entry with every server subkey, whichever kind was registered. A class that is
// not registered gives E_FAIL.
HRESULT KCRUnregisterCOMObject(const CLSID* clsid)
{
    char text[40];
    if (FAILED(KCRCLSIDToString(clsid, text))) return E_OUTOFMEMORY;
    Key classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, classes.out()) != ERROR_SUCCESS) return E_FAIL;
    return DeleteTree(classes.get(), text);
}

HRESULT KCRRegisterContextMenuHandler(const char* name, const CLSID* clsid)
{
    return RegisterHandler(kContextMenuRoots, "ContextMenuHandlers", name, clsid);
}

HRESULT KCRRegisterCopyHookHandler(const char* name, const CLSID* clsid)
{
    return RegisterHandler(kCopyHookRoots, "CopyHookHandlers", name, clsid);
}

HRESULT KCRRegisterPropertySheetHandler(const char* name, const CLSID* clsid)
{
    return RegisterHandler(kPropertySheetRoots, "PropertySheetHandlers", name, clsid);
}

// The handler keys are found by name alone, so this must be the name used when registering; the
// CLSID is not compared.
HRESULT KCRUnregisterContextMenuHandler(const char* name)
{
    return UnregisterHandler(kContextMenuRoots, "ContextMenuHandlers", name);
}

HRESULT KCRUnregisterCopyHookHandler(const char* name)
{
    return UnregisterHandler(kCopyHookRoots, "CopyHookHandlers", name);
}

HRESULT KCRUnregisterPropertySheetHandler(const char* name)
{
    return UnregisterHandler(kPropertySheetRoots, "PropertySheetHandlers", name);
}

// Writes two keys: the extension's key with the description, and below it one named after the
// CLSID with the viewer name. The extension comes without its dot, so "txt" becomes
// QuickView\.txt.
HRESULT KCRRegisterQuickView(const char* extension, const char* description, const char* viewerName, const CLSID* clsid)
{
    char text[40];
    HRESULT hr = KCRCLSIDToString(clsid, text);
    if (FAILED(hr)) return hr;
    char path[kPathSize];
    if (!extension || !MakePath(path, "QuickView\\.%s", extension)) return E_INVALIDARG;
    if (!description || !viewerName) return E_FAIL;
    hr = KCRSetKeyValue(HKEY_CLASSES_ROOT, path, description);
    if (FAILED(hr)) return hr;
    char viewer[kPathSize];
    // Adds 39 characters to the path, a backslash and the CLSID text, so the length has to be
    // checked again.
    if (!MakePath(viewer, "%s\\%s", path, text)) return E_INVALIDARG;
    return KCRSetKeyValue(HKEY_CLASSES_ROOT, viewer, viewerName);
}

// Removes only the viewer's CLSID key. The extension's key and its description stay, as other
// viewers may be registered under it.
HRESULT KCRUnregisterQuickView(const char* extension, const CLSID* clsid)
{
    char text[40];
    if (FAILED(KCRCLSIDToString(clsid, text))) return E_OUTOFMEMORY;
    char path[kPathSize];
    if (!extension || !MakePath(path, "QuickView\\.%s\\%s", extension, text)) return E_INVALIDARG;
    return KCRUnregisterKey(HKEY_CLASSES_ROOT, path);
}

HRESULT KCRRegisterComponent(const char* name, const char* path)
{
    char key[kPathSize];
    if (!name || !MakePath(key, "SOFTWARE\\KAVREN\\%s", name)) return E_INVALIDARG;
    if (!path) return E_FAIL;
    Key component;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        component.out(), nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    // The same path goes into the default value and into "Path", so a reader may use either one.
    if (!SetDefault(component.get(), nullptr, path) || !SetDefault(component.get(), "Path", path)) return E_FAIL;
    return S_OK;
}

// Deletes the component's key with everything below it, not just the two values written at
// registration.
HRESULT KCRUnregisterComponent(const char* name)
{
    char key[kPathSize];
    if (!name || !MakePath(key, "SOFTWARE\\KAVREN\\%s", name)) return E_INVALIDARG;
    return KCRUnregisterKey(HKEY_LOCAL_MACHINE, key);
}

HRESULT KCRUnregisterKey(HKEY root, const char* subkey)
{
    // Opening an empty subkey name yields the root again, so without this test the walk would
    // start deleting the root's own children.
    if (!subkey || !*subkey) return E_FAIL; // never the root itself
    return DeleteTree(root, subkey);
}
