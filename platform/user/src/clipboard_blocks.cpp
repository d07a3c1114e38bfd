// Clipboard data in global memory blocks: blocks made from bytes and text read out of them.
#include "clipboard_blocks.h"

#include "win/codepage.h"
#include "win/memory.h"

#include <QString>

#include <cstring>
#include <vector>

namespace kvuser::clip {

// Copies bytes and text into movable global memory blocks and back out again. Readers lock a
// block, copy its whole size and unlock it, so callers work on their own copy. Text passes through
// UTF-8 strings in both directions and ends at the first NUL.
std::string blockBytes(HANDLE h)
{
    SIZE_T n = GlobalSize(h);
    const void* p = n ? GlobalLock(h) : nullptr;
    if (!p) return {};
    std::string r(static_cast<const char*>(p), n);
    GlobalUnlock(h);
    return r;
}

bool validBlock(HANDLE h)
{
    return GlobalFlags(h) != GMEM_INVALID_HANDLE;
}

HGLOBAL blockOf(const void* p, size_t n)
{
    // A size of zero skips the copy. On success the caller owns the block.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    if (!h) return nullptr;
    if (n) {
        void* d = GlobalLock(h);
        if (!d) {
            GlobalFree(h);
            return nullptr;
        }
        std::memcpy(d, p, n);
        GlobalUnlock(h);
    }
    return h;
}

// Text of a text block up to its NUL, as UTF-8.
bool textOf(UINT format, HANDLE h, std::string* out)
{
    // Tells a bad handle from an empty block, since blockBytes returns an empty string for both.
    if (!validBlock(h)) return false;
    std::string b = blockBytes(h);
    if (format == CF_UNICODETEXT) {
        // An odd last byte is dropped: 5 bytes give 2 units.
        size_t units = b.size() / 2, len = 0;
        std::u16string w(units, u'\0');
        std::memcpy(w.data(), b.data(), units * 2);
        while (len < units && w[len]) ++len;
        *out = QString::fromUtf16(w.data(), static_cast<qsizetype>(len)).toStdString();
        return true;
    }
    *out = b.substr(0, std::min(b.size(), b.find('\0')));
    return true;
}

HGLOBAL textBlock(UINT format, const std::string& utf8)
{
    if (format == CF_UNICODETEXT) {
        QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        // The extra unit is the terminator, so "ab" becomes 3 units, or 6 bytes.
        std::vector<char16_t> w(static_cast<size_t>(q.size()) + 1, u'\0');
        std::memcpy(w.data(), q.utf16(), static_cast<size_t>(q.size()) * 2);
        return blockOf(w.data(), w.size() * 2);
    }
    std::string t = utf8.substr(0, std::min(utf8.size(), utf8.find('\0')));
    return blockOf(t.c_str(), t.size() + 1);
}

} // namespace kvuser::clip
