// The namespace's item ids (see item_ids.h) and the list helpers.
#include "item_ids.h"

#include "win/com.h"
#include "win/shell_namespace.h"

#include <cstring>

namespace kvsh {

namespace {

// Builds, reads and walks item lists, which are runs of length-prefixed items closed by a zero
// length. An item holds a 16-bit size, one of these tags, for elements a folder flag, and a
// null-terminated text. makeItem writes that layout and ReadItem checks it, so the two must change
// together. PathOfList folds a whole list into a path, and the IL functions handle lists by their
// lengths alone, whatever the items contain.
constexpr char kRooted[4] = {'K', 'V', 'F', 'S'};
constexpr char kElement[4] = {'K', 'V', 'F', 'E'};
constexpr char kVirtual[4] = {'K', 'V', 'V', 'F'};

LPITEMIDLIST makeItem(const char (&tag)[4], const std::string& text, char flag)
{
    const size_t body = sizeof tag + (flag ? 1 : 0) + text.size() + 1;
    // The size counts itself but not the list terminator: a file element "a.txt" has a body of 4 +
    // 1 + 5 + 1 = 11, so cb is 13 and 15 bytes are allocated.
    const size_t cb = 2 + body;
    // The size field has 16 bits; a longer text would wrap it.
    if (cb > 0xFFFF) return nullptr;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(cb + 2));
    if (!p) return nullptr;
    const USHORT c16 = USHORT(cb), end = 0;
    std::memcpy(p, &c16, 2);
    std::memcpy(p + 2, tag, sizeof tag);
    size_t at = 2 + sizeof tag;
    if (flag) p[at++] = BYTE(flag);
    std::memcpy(p + at, text.c_str(), text.size() + 1);
    // The zero length after the item makes it a complete list of one.
    std::memcpy(p + cb, &end, 2);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

} // namespace

ItemView ReadItem(LPCITEMIDLIST item)
{
    ItemView v;
    if (!item) return v;
    auto* p = reinterpret_cast<const BYTE*>(item);
    USHORT cb = 0;
    // Copied out bytewise because an item may start at an odd address.
    std::memcpy(&cb, p, 2);
    // The least that can hold the size, a tag and one byte of text; the terminator fails here too.
    if (cb < 2 + 4 + 1) return v;
    const char* tag = reinterpret_cast<const char*>(p + 2);
    size_t at = 2 + 4;
    ItemKind kind = ItemKind::none;
    if (std::memcmp(tag, kRooted, 4) == 0)
        kind = ItemKind::rooted;
    else if (std::memcmp(tag, kElement, 4) == 0)
        kind = ItemKind::element;
    else if (std::memcmp(tag, kVirtual, 4) == 0)
        kind = ItemKind::virtualFolder;
    if (kind == ItemKind::none) return v;
    if (kind == ItemKind::element) {
        // An element needs its flag and at least one more byte.
        if (cb < at + 2) return v;
        v.folder = p[at] == 'd';
        ++at;
    }
    const char* s = reinterpret_cast<const char*>(p + at);
    const size_t room = cb - at;
    const size_t len = strnlen(s, room);
    // The text must end inside the item, and an empty one is refused, so callers may read its
    // first character.
    if (len == room || len == 0) return v;
    v.text.assign(s, len);
    // Set only after the checks have passed, so a malformed item reads as kind none.
    v.kind = kind;
    if (kind != ItemKind::element) v.folder = true;
    return v;
}

LPITEMIDLIST MakeRooted(const std::string& path)
{
    return makeItem(kRooted, path, 0);
}

LPITEMIDLIST MakeElement(const std::string& name, bool folder)
{
    return makeItem(kElement, name, folder ? 'd' : 'f');
}

LPITEMIDLIST MakeVirtual(char letter)
{
    return makeItem(kVirtual, std::string(1, letter), 0);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    // Avoids a double slash: "/" and "etc" give "/etc".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string PathOfList(LPCITEMIDLIST list, char* virtualLetter)
{
    if (virtualLetter) *virtualLetter = 0;
    std::string path;
    bool any = false;
    // Each item refines the path so far: rooted "/home/me" then element "docs" gives
    // "/home/me/docs".
    for (LPCITEMIDLIST item = list; item && item->mkid.cb; item = ILGetNext(item)) {
        const ItemView v = ReadItem(item);
        switch (v.kind) {
        case ItemKind::rooted:
            // An absolute path starts afresh, dropping whatever came before it.
            path = v.text;
            if (virtualLetter) *virtualLetter = 0;
            break;
        case ItemKind::element:
            if (path.empty()) return {};
            path = JoinPath(path, v.text);
            break;
        case ItemKind::virtualFolder:
            path.clear();
            if (virtualLetter) *virtualLetter = v.text[0];
            break;
        // One unknown item voids the whole list instead of giving a partial path.
        case ItemKind::none: return {};
        }
        any = true;
    }
    return any ? path : std::string();
}

} // namespace kvsh

KV_EXTERN_C
{
    LPITEMIDLIST WINAPI ILGetNext(LPCITEMIDLIST pidl)
    {
        if (!pidl || !pidl->mkid.cb) return nullptr;
        // After the last item this points at the terminator, not null, so loops must test the size
        // there.
        return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(pidl) + pidl->mkid.cb));
    }

    UINT WINAPI ILGetSize(LPCITEMIDLIST pidl)
    {
        if (!pidl) return 0;
        // Starts with the terminator's 2 bytes: a single 13-byte item gives 15.
        UINT size = 2;
        for (LPCITEMIDLIST item = pidl; item->mkid.cb; item = ILGetNext(item)) size += item->mkid.cb;
        return size;
    }

    LPITEMIDLIST WINAPI ILClone(LPCITEMIDLIST pidl)
    {
        if (!pidl) return nullptr;
        const UINT size = ILGetSize(pidl);
        void* p = CoTaskMemAlloc(size);
        if (p) std::memcpy(p, pidl, size);
        return static_cast<LPITEMIDLIST>(p);
    }

    LPITEMIDLIST WINAPI ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
    {
        if (!pidl1 && !pidl2) return nullptr;
        if (!pidl1) return ILClone(pidl2);
        if (!pidl2) return ILClone(pidl1);
        // The first list gives up its terminator and the second keeps its own: two lists of 15
        // bytes combine into 13 + 15 = 28.
        const UINT a = ILGetSize(pidl1) - 2, b = ILGetSize(pidl2);
        auto* p = static_cast<BYTE*>(CoTaskMemAlloc(a + b));
        if (!p) return nullptr;
        std::memcpy(p, pidl1, a);
        std::memcpy(p + a, pidl2, b);
        return reinterpret_cast<LPITEMIDLIST>(p);
    }
}
