// Resources: look-up in the directory that a resource library exports.
//
// The directory and the data come from a file on disk, so nothing in it is
// trusted: the directory's header, each entry and each string block are
// checked against their sizes before they are read.
#include "win/resource.h"
#include "win/module.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Finds typed, named and language-tagged entries in the directory a loaded module returns from an
// exported function, and builds data access, string loading, name enumeration and a small version
// block on them. The find calls turn the caller's type and name into keys, scan the entries in
// order and return the best entry's address as the handle. LoadResource and SizeofResource send
// that handle through entryOf, which fetches the directory again and checks the address against
// it, so a handle must be used with the module it came from. Nothing is cached between calls.
// Handles and non-empty data are addresses taken from the directory, not copies.
constexpr DWORD kMaxEntries = 1u << 20;
constexpr DWORD kMaxResourceSize = 1u << 30;
constexpr size_t kMaxNameLength = 256;
constexpr LANGID kEnglishUS = 0x0409;
constexpr WORD kStringType = 6;

// Gives LoadResource a non-null result for a zero-size entry, whose data pointer may be null, so
// null keeps meaning failure.
const unsigned char kEmptyData[1] = {0};

// The module's directory, NULL with the last error set.
const KvResourceDirectory* directoryOf(HMODULE module)
{
    FARPROC proc = GetProcAddress(module, KV_RESOURCE_DIRECTORY_FUNCTION);
    if (!proc) {
        // The look-up error tells a bad module handle from a good module that lacks the export.
        SetLastError(GetLastError() == ERROR_MOD_NOT_FOUND ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const KvResourceDirectory* d = kvProcAs<KvGetResourceDirectoryFn>(proc)();
    // Magic and version are compared before count and entries are used. An empty directory may
    // have a null entries pointer.
    if (!d || d->magic != KV_RESOURCE_MAGIC || d->version != KV_RESOURCE_VERSION || d->count > kMaxEntries ||
        (d->count && !d->entries)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return d;
}

bool nameValid(const char* text)
{
    // Null is valid here: it marks an entry that goes by its number instead of a name.
    if (!text) return true;
    // Reads at most 257 bytes, even from text with no terminator, and a result of 257 means too
    // long. Passing also proves that a terminator exists, which matches and EnumResourceNamesA
    // rely on when they walk the text.
    size_t length = strnlen(text, kMaxNameLength + 1);
    return length > 0 && length <= kMaxNameLength;
}

// Entries that fail these checks do not exist for the look-up.
bool entryValid(const KvResourceEntry& e)
{
    return e.size <= kMaxResourceSize && (e.size == 0 || e.data) && nameValid(e.typeName) && nameValid(e.name);
}

// ASCII only, so the result does not depend on the locale and the bytes of multi-byte UTF-8
// characters stay as they are.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A type or name as the caller gives it.
struct Key {
    // Selects which of the other two fields counts. The default lets LoadStringA build a key by
    // setting id alone.
    bool numeric = true;
    WORD id = 0;
    std::string name; // upper case
};

bool parseKey(LPCSTR p, Key& key)
{
    // Without this test a null pointer would pass the next one and be taken as id 0.
    if (!p) return false;
    // A pointer value that fits in 16 bits is an id, not an address, so this must come before
    // anything reads through p.
    if (IS_INTRESOURCE(p)) {
        key.numeric = true;
        key.id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(p) & 0xFFFF);
        return true;
    }
    size_t length = strnlen(p, kMaxNameLength + 1);
    if (length == 0 || length > kMaxNameLength) return false;
    // "#123" yields the same key as the integer id 123. At most five digits are accepted, so value
    // stays within 99999 and cannot overflow. "#70000" and "#12a" fail the test below and are kept
    // as ordinary names.
    if (p[0] == '#' && length > 1 && length <= 6) {
        DWORD value = 0;
        size_t i = 1;
        for (; i < length && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + static_cast<DWORD>(p[i] - '0');
        if (i == length && value <= 0xFFFF) {
            key.numeric = true;
            key.id = static_cast<WORD>(value);
            return true;
        }
    }
    key.numeric = false;
    key.name.resize(length);
    for (size_t i = 0; i < length; ++i) key.name[i] = upper(p[i]);
    return true;
}

bool matches(const char* text, WORD id, const Key& key)
{
    // A named entry does not match a numeric key, whatever its id field holds, and a numbered
    // entry does not match a name.
    if (key.numeric) return !text && id == key.id;
    if (!text) return false;
    size_t i = 0;
    // The key holds no zero byte, so a shorter text differs at its terminator and the loop stops
    // there. The final test rejects a longer one: key "AB" does not match "ABC".
    for (; i < key.name.size(); ++i)
        if (upper(text[i]) != key.name[i]) return false;
    return text[i] == 0;
}

// Preference of an entry's language for the one asked: lower is better.
int languageRank(LANGID have, LANGID want)
{
    // When 0x0407 is wanted, 0x0407 ranks 0, 0x0007 ranks 1, 0 ranks 2, 0x0409 ranks 3 and the
    // rest 4. A sibling such as 0x0807 gets no preference over an unrelated language.
    if (have == want) return 0;
    if (PRIMARYLANGID(want) != LANG_NEUTRAL && have == MAKELANGID(PRIMARYLANGID(want), SUBLANG_NEUTRAL)) return 1;
    if (have == LANG_NEUTRAL) return 2;
    if (have == kEnglishUS) // the suite's own language before any other
        return 3;
    return 4;
}

// The best entry for type, name and language; NULL with the last error set.
const KvResourceEntry* findEntry(const KvResourceDirectory* d, const Key& type, const Key& name, LANGID language)
{
    const KvResourceEntry* best = nullptr;
    // Larger than any rank languageRank returns, so the first match is always taken.
    int bestRank = 99;
    bool typeSeen = false;
    // An exact language match ends the scan. Between equal ranks the earlier entry wins, because
    // only a strictly lower rank replaces it.
    for (DWORD i = 0; i < d->count && bestRank > 0; ++i) {
        const KvResourceEntry& e = d->entries[i];
        if (!entryValid(e) || !matches(e.typeName, e.type, type)) continue;
        // Set before the name is compared, so a failed search can report whether the type or just
        // the name is absent.
        typeSeen = true;
        if (!matches(e.name, e.id, name)) continue;
        int rank = languageRank(e.language, language);
        if (rank < bestRank) {
            best = &e;
            bestRank = rank;
        }
    }
    if (!best) SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return best;
}

// The entry behind a resource handle of the module, NULL with the last error set.
const KvResourceEntry* entryOf(HMODULE module, HRSRC info)
{
    const KvResourceDirectory* d = directoryOf(module);
    if (!d) return nullptr;
    auto first = reinterpret_cast<UINT_PTR>(d->entries);
    auto at = reinterpret_cast<UINT_PTR>(info);
    // The order matters: at < first is ruled out before the subtraction, which would otherwise
    // wrap. The address must then lie on an entry boundary with an index below count, which also
    // rejects every handle when count is 0.
    if (!info || at < first || (at - first) % sizeof(KvResourceEntry) != 0 ||
        (at - first) / sizeof(KvResourceEntry) >= d->count) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const KvResourceEntry* e = &d->entries[(at - first) / sizeof(KvResourceEntry)];
    // The range test accepts the address of any entry, including one that findEntry would have
    // skipped, so its fields are checked here too.
    if (!entryValid(*e)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return e;
}

// String slot of a block (see win/resource_directory.h for the layout);
// false when the block is damaged before or at the slot.
bool stringInBlock(const KvResourceEntry& e, unsigned slot, const char*& text, size_t& length)
{
    const auto* bytes = static_cast<const unsigned char*>(e.data);
    size_t size = e.size, pos = 0;
    for (unsigned i = 0;; ++i) {
        // Comparing what is left avoids overflow, and pos cannot pass size because each step
        // forward was checked first. An empty block fails here before its possibly null data is
        // read.
        if (size - pos < 2) return false;
        size_t n = bytes[pos] | static_cast<size_t>(bytes[pos + 1]) << 8;
        // Requires the n text bytes and a zero after them, so text[length] can be read by whoever
        // receives the slot.
        if (size - pos - 2 < n + 1 || bytes[pos + 2 + n] != 0) return false;
        if (i == slot) {
            text = reinterpret_cast<const char*>(bytes + pos + 2);
            length = n;
            return true;
        }
        // Two length bytes, the text and its terminator. A first slot holding "Hi" is 02 00 48 69
        // 00, so the next one starts at offset 5.
        pos += n + 3;
    }
}

// The longest prefix of at most n bytes that does not end inside a UTF-8
// character (text[n] exists). Bytes that are not UTF-8 are cut where asked.
size_t utf8Prefix(const char* text, size_t n)
{
    auto continuation = [&](size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
    size_t k = n;
    // A continuation byte at the cut means a character is split, so k moves back to its first
    // byte, three steps at most since a character has up to four bytes. For 61 C3 A9 and n = 2, A9
    // moves k to 1, where C3 stops it, leaving one byte.
    for (int back = 0; k > 0 && back < 3 && continuation(k); ++back) --k;
    return continuation(k) ? n : k;
}

// ---- version information -------------------------------------------------

constexpr DWORD kVersionMagic = 0x4956564Bu; // "KVVI"
constexpr WORD kUtf8CodePage = 65001;

// The block GetFileVersionInfoA fills: one translation.
struct VersionBlock {
    DWORD magic;
    DWORD size;
    // This field and codePage must stay adjacent and in this order: VerQueryValueA returns a
    // pointer to language with a length that covers both.
    WORD language;
    WORD codePage;
};

// The language a library's directory names: 0 when none, or when the file is
// no resource library; false with the last error set when it cannot be loaded.
bool libraryLanguage(LPCSTR path, LANGID& language)
{
    language = 0;
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    // A missing or rejected directory is not a failure here. The language stays 0, which the
    // callers report as ERROR_RESOURCE_TYPE_NOT_FOUND. The value is copied out before the library
    // is released.
    if (const KvResourceDirectory* d = directoryOf(module)) language = static_cast<LANGID>(d->language & 0xFFFF);
    FreeLibrary(module);
    return true;
}

struct LanguageName {
    WORD id;
    const char* name;
};

// Whole ids first; a primary language alone (sublanguage 0) names the rest.
const LanguageName kLanguageNames[] = {
    {0x0409, "English (United States)"},
    {0x0809, "English (United Kingdom)"},
    {0x0407, "German (Germany)"},
    {0x040C, "French (France)"},
    {0x040A, "Spanish (Spain)"},
    {0x0410, "Italian (Italy)"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x0804, "Chinese (Simplified)"},
    {0x0404, "Chinese (Traditional)"},
    {0x0001, "Arabic"},
    {0x0002, "Bulgarian"},
    {0x0004, "Chinese"},
    {0x0005, "Czech"},
    {0x0006, "Danish"},
    {0x0007, "German"},
    {0x0008, "Greek"},
    {0x0009, "English"},
    {0x000A, "Spanish"},
    {0x000B, "Finnish"},
    {0x000C, "French"},
    {0x000D, "Hebrew"},
    {0x000E, "Hungarian"},
    {0x0010, "Italian"},
    {0x0011, "Japanese"},
    {0x0012, "Korean"},
    {0x0013, "Dutch"},
    {0x0014, "Norwegian"},
    {0x0015, "Polish"},
    {0x0016, "Portuguese"},
    {0x0018, "Romanian"},
    {0x0019, "Russian"},
    {0x001A, "Croatian"},
    {0x001B, "Slovak"},
    {0x001D, "Swedish"},
    {0x001F, "Turkish"},
    {0x0022, "Ukrainian"},
    {0x0024, "Slovenian"},
    {0x002A, "Vietnamese"},
};

const char* languageName(DWORD id)
{
    const WORD language = static_cast<WORD>(id & 0xFFFF);
    // Two passes let a regional name win over the general one: 0x0407 gives "German (Germany)",
    // while 0x0C07 is not listed and falls back to its primary language 0x07, "German".
    for (const LanguageName& n : kLanguageNames)
        if (n.id == language) return n.name;
    for (const LanguageName& n : kLanguageNames)
        if (n.id == PRIMARYLANGID(language) && PRIMARYLANGID(language) != LANG_NEUTRAL) return n.name;
    return "Language Neutral";
}

} // namespace

KV_EXTERN_C
{
    DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
    {
        if (lpdwHandle) *lpdwHandle = 0;
        LANGID language = 0;
        if (!libraryLanguage(lptstrFilename, language)) return 0;
        if (!language) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return 0;
        }
        return sizeof(VersionBlock);
    }

    BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
    {
        // Tested before the library is loaded. A larger buffer is accepted, but only the size of
        // the block is written.
        if (!lpData || dwLen < sizeof(VersionBlock)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        LANGID language = 0;
        if (!libraryLanguage(lptstrFilename, language)) return FALSE;
        if (!language) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        const VersionBlock block{kVersionMagic, sizeof(VersionBlock), language, kUtf8CodePage};
        std::memcpy(lpData, &block, sizeof block);
        return TRUE;
    }

    BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID * lplpBuffer, UINT * puLen)
    {
        if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) return FALSE;
        const auto* block = static_cast<const VersionBlock*>(pBlock);
        if (block->magic != kVersionMagic || block->size != sizeof(VersionBlock)) return FALSE;
        std::string sub = lpSubBlock;
        // "/VarFileInfo/Translation" and its backslash form compare equal after this.
        for (char& c : sub) c = upper(c == '/' ? '\\' : c);
        // The single query answered. Its result points into the caller's block, so it lasts no
        // longer than that block.
        if (sub != "\\VARFILEINFO\\TRANSLATION") return FALSE;
        *lplpBuffer = const_cast<WORD*>(&block->language);
        *puLen = 2 * sizeof(WORD);
        return TRUE;
    }

    DWORD WINAPI VerLanguageNameA(DWORD wLang, LPSTR szLang, DWORD cchLang)
    {
        const char* name = languageName(wLang);
        const size_t length = std::strlen(name);
        // Requiring cchLang > 0 keeps cchLang - 1 from wrapping. The full length is returned even
        // when the copy is cut: "German" with cchLang 5 stores "Germ" and returns 6.
        if (szLang && cchLang > 0) {
            const size_t n = length < cchLang - 1 ? length : cchLang - 1;
            std::memcpy(szLang, name, n);
            szLang[n] = 0;
        }
        return static_cast<DWORD>(length);
    }

    HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage)
    {
        Key type, name;
        if (!parseKey(lpType, type) || !parseKey(lpName, name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const KvResourceDirectory* d = directoryOf(hModule);
        if (!d) return nullptr;
        const KvResourceEntry* e = findEntry(d, type, name, wLanguage);
        return reinterpret_cast<HRSRC>(const_cast<KvResourceEntry*>(e));
    }

    HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
    {
        // Type and name swap places between the two calls. Asking for neutral prefers a neutral
        // entry, then US English, then the first of the others.
        return FindResourceExA(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    }

    HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo)
    {
        const KvResourceEntry* e = entryOf(hModule, hResInfo);
        if (!e) return nullptr;
        return const_cast<void*>(e->size ? e->data : static_cast<const void*>(kEmptyData));
    }

    LPVOID WINAPI LockResource(HGLOBAL hResData)
    {
        // The handle from LoadResource is already the data pointer.
        return hResData;
    }

    DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo)
    {
        const KvResourceEntry* e = entryOf(hModule, hResInfo);
        // 0 stands for an empty entry as well as for a rejected handle.
        return e ? e->size : 0;
    }

    BOOL WINAPI FreeResource(HGLOBAL)
    {
        // LoadResource allocates nothing, so there is nothing to release; for this call FALSE
        // means success.
        return FALSE;
    }

    int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax)
    {
        if (!lpBuffer || nBufferMax < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Done first, so that the failures below leave an empty string behind.
        if (nBufferMax > 0) lpBuffer[0] = 0;
        if (uID > 0xFFFF) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        const KvResourceDirectory* d = directoryOf(hInstance);
        if (!d) return 0;
        Key type, block;
        type.id = kStringType;
        // Each block holds 16 strings and block ids start at 1. String 100 is in block (100 >> 4)
        // + 1 = 7, slot 100 & 15 = 4. With uID limited to 0xFFFF the highest block is 0x1000,
        // which fits a WORD.
        block.id = static_cast<WORD>((uID >> 4) + 1);
        const KvResourceEntry* e = findEntry(d, type, block, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        if (!e) {
            // Replaces findEntry's error, so a module with no strings at all reports the same as
            // one lacking this block.
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        const char* text = nullptr;
        size_t length = 0;
        if (!stringInBlock(*e, uID & 15, text, length)) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        // An empty slot counts as a string that does not exist.
        if (length == 0) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        // Size 0 asks for the text in place: the buffer receives a pointer into the block, and the
        // caller needs the returned length, since the text may itself contain zero bytes.
        if (nBufferMax == 0) {
            std::memcpy(lpBuffer, &text, sizeof text); // lpBuffer is a const char**
            return static_cast<int>(length);
        }
        size_t n = length;
        // One byte is kept for the terminator. The cut is below length here, so the byte
        // utf8Prefix inspects at that position exists.
        if (n > static_cast<size_t>(nBufferMax) - 1) n = utf8Prefix(text, static_cast<size_t>(nBufferMax) - 1);
        std::memcpy(lpBuffer, text, n);
        lpBuffer[n] = 0;
        return static_cast<int>(n);
    }

    BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam)
    {
        Key type;
        if (!lpEnumFunc || !parseKey(lpType, type)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const KvResourceDirectory* d = directoryOf(hModule);
        if (!d) return FALSE;
        // Collected first: the callback may unload the module.
        struct Name {
            bool numeric;
            WORD id;
            std::string text;
        };
        std::vector<Name> names;
        for (DWORD i = 0; i < d->count; ++i) {
            const KvResourceEntry& e = d->entries[i];
            if (!entryValid(e) || !matches(e.typeName, e.type, type)) continue;
            // The id of a named entry is zeroed so that it plays no part in the duplicate test
            // below.
            Name name{!e.name, e.name ? WORD(0) : e.id, std::string()};
            for (const char* c = e.name; c && *c; ++c) name.text += upper(*c);
            // A name can occur once per language, and in differing case, but is reported once, at
            // the place of its first entry.
            bool seen = false;
            for (const Name& n : names)
                seen = seen || (n.numeric == name.numeric && n.id == name.id && n.text == name.text);
            if (!seen) names.push_back(std::move(name));
        }
        if (names.empty()) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        for (Name& n : names) {
            // The text belongs to the local list, so a callback that wants to keep a name after
            // the enumeration must copy it.
            LPSTR name = n.numeric ? MAKEINTRESOURCEA(n.id) : n.text.data();
            if (!lpEnumFunc(hModule, lpType, name, lParam)) {
                SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
                return FALSE;
            }
        }
        return TRUE;
    }

} // KV_EXTERN_C
