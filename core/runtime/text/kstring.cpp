// CKString: buffer management, construction, assignment, concatenation,
// comparison and extraction.
#include "kmf/runtime/kstring.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kmf/internal/runtime/string_resource.h"
#include "win/codepage.h"
#include "win/sync.h"

namespace {

// The shared empty buffer: a header {-1, 0, 0} and its zero byte. Never
// freed, never counted, never written beyond its zero.
struct EmptyBuffer {
    // nRefs tells how a buffer may be used: above 1 it is shared and must be copied before a
    // write, 1 means a single owner, and a negative count marks a locked buffer or this empty one,
    // which copies must not share by counting.
    CKStringData header;
    char zero;
};
EmptyBuffer g_empty = {{-1, 0, 0}, 0};
// GetData() and data() step over exactly one header, so padding before the zero byte would make
// the empty string read the wrong character.
static_assert(offsetof(EmptyBuffer, zero) == sizeof(CKStringData));

inline char* EmptyChars()
{
    return g_empty.header.data();
}

// Pointer values 1 to 0xFFFF stand for a string resource number; null is not one and is handled as
// empty text.
inline bool IsResourceNumber(const void* p)
{
    return p && reinterpret_cast<UINT_PTR>(p) < 0x10000;
}

// The unsigned parameter keeps bytes from 0x80 up positive, and they pass through unchanged
// whatever the locale.
int AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

// ---- buffer management ----------------------------------------------------

void CKString::Init()
{
    m_pchData = EmptyChars();
}

CKStringData* CKString::GetData() const
{
    // m_pchData must point at the first character of a buffer, since the header is found directly
    // in front of it.
    return reinterpret_cast<CKStringData*>(m_pchData) - 1;
}

int CKString::SafeStrlen(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Overwrites m_pchData without releasing it, so the caller must have released or saved the old
// buffer. The characters stay uninitialised up to the terminator, although nDataLength already
// counts them.
void CKString::AllocBuffer(int length)
{
    if (length <= 0) {
        Init();
        return;
    }
    auto* data = static_cast<CKStringData*>(::operator new(sizeof(CKStringData) + static_cast<size_t>(length) + 1));
    data->nRefs = 1;
    data->nDataLength = length;
    data->nAllocLength = length;
    data->data()[length] = 0;
    m_pchData = data->data();
}

void CKString::Release(CKStringData* data)
{
    if (data == &g_empty.header) return;
    // The test is "<= 0" because a locked buffer goes from -1 to -2 here; it has one owner and
    // must be freed too.
    if (InterlockedDecrement(&data->nRefs) <= 0) ::operator delete(data);
}

void CKString::Release()
{
    Release(GetData());
    Init();
}

// Only a count above 1 causes a copy; a sole or locked buffer is written in place. The copy is
// sized to the text, so spare capacity is not carried over.
void CKString::CopyBeforeWrite()
{
    CKStringData* data = GetData();
    if (data->nRefs > 1) {
        // The buffer stays alive through our own reference until the copy.
        AllocBuffer(data->nDataLength);
        if (data->nDataLength > 0) std::memcpy(m_pchData, data->data(), static_cast<size_t>(data->nDataLength) + 1);
        Release(data);
    }
}

// For callers about to replace the whole text: when a new buffer is needed, the old characters are
// dropped, not copied.
void CKString::AllocBeforeWrite(int length)
{
    CKStringData* data = GetData();
    if (data->nRefs > 1 || length > data->nAllocLength) {
        Release();
        AllocBuffer(length);
    }
}

// dest must be freshly constructed, because its pointer is replaced without a release. The
// extraLength characters after the copied ones are counted in the length but left for the caller
// to fill.
void CKString::AllocCopy(CKString& dest, int copyLength, int copyIndex, int extraLength) const
{
    const int newLength = copyLength + extraLength;
    if (newLength <= 0) {
        dest.Init();
        return;
    }
    dest.AllocBuffer(newLength);
    std::memcpy(dest.m_pchData, m_pchData + copyIndex, static_cast<size_t>(copyLength));
}

void CKString::AssignCopy(int length, const char* text)
{
    // Returning here keeps the code below from writing to the shared empty buffer.
    if (length <= 0 && GetData() == &g_empty.header) return;
    // The text may lie in our own buffer, which survives when it is reused.
    CKStringData* old = GetData();
    // A locked buffer (-1) also counts as reusable, so it stays locked while the new text fits;
    // longer text moves the string to an unlocked buffer.
    const bool reuse = old->nRefs <= 1 && length <= old->nAllocLength;
    if (reuse) {
        // memmove, as source and target can overlap: assigning a string its own text from offset 2
        // turns "hello" into "llo" in place.
        if (length > 0) std::memmove(m_pchData, text, static_cast<size_t>(length));
        old->nDataLength = length;
        m_pchData[length] = 0;
        return;
    }
    // A new buffer: copy before giving up the old one.
    CKString fresh;
    fresh.AllocBuffer(length);
    if (length > 0) std::memcpy(fresh.m_pchData, text, static_cast<size_t>(length));
    Release();
    m_pchData = fresh.m_pchData;
    // Ownership has moved to this string; without the reset, fresh's destructor would free the
    // buffer just handed over.
    fresh.Init();
}

// Like AllocBuffer, replaces m_pchData without releasing it, so it is called on newly constructed
// strings only.
void CKString::ConcatCopy(int length1, const char* text1, int length2, const char* text2)
{
    const int total = length1 + length2;
    if (total <= 0) {
        Init();
        return;
    }
    AllocBuffer(total);
    if (length1 > 0) std::memcpy(m_pchData, text1, static_cast<size_t>(length1));
    if (length2 > 0) std::memcpy(m_pchData + length1, text2, static_cast<size_t>(length2));
}

void CKString::ConcatInPlace(int length, const char* text)
{
    if (length <= 0) return;
    CKStringData* data = GetData();
    // The empty buffer has capacity 0 and so always fails this test for a positive length.
    if (data->nRefs <= 1 && data->nDataLength + length <= data->nAllocLength) {
        // The lengths are counted beforehand, so appending a string to itself works although its
        // terminator is overwritten: "ab" with capacity 4 becomes "abab", ended again at index 4.
        std::memmove(m_pchData + data->nDataLength, text, static_cast<size_t>(length));
        data->nDataLength += length;
        m_pchData[data->nDataLength] = 0;
        return;
    }
    // Build the joined text first: text may point into the old buffer.
    CKString joined;
    // The joined buffer has no spare room, so the next append allocates again. Calling GetBuffer()
    // with the final size beforehand lets a series of appends run in place.
    joined.ConcatCopy(data->nDataLength, m_pchData, length, text);
    Release();
    m_pchData = joined.m_pchData;
    joined.Init();
}

// ---- construction and assignment -------------------------------------------

CKString::CKString()
{
    Init();
}

CKString::CKString(const CKString& s)
{
    // A locked source gets a separate copy, so that its buffer keeps a single owner. For an empty
    // source AssignCopy returns at once.
    if (s.GetData()->nRefs < 0) {
        Init();
        AssignCopy(s.GetLength(), s.m_pchData);
    } else {
        m_pchData = s.m_pchData;
        // Both strings now use the same characters until one of them is changed.
        InterlockedIncrement(&GetData()->nRefs);
    }
}

CKString::CKString(const char* s)
{
    Init();
    if (IsResourceNumber(s)) {
        LoadStringA(static_cast<UINT>(reinterpret_cast<UINT_PTR>(s) & 0xFFFF));
        return;
    }
    const int length = SafeStrlen(s);
    if (length > 0) {
        AllocBuffer(length);
        std::memcpy(m_pchData, s, static_cast<size_t>(length));
    }
}

CKString::CKString(const unsigned char* s)
{
    // Init() has to come first, because the assignment reads the header of the current buffer.
    Init();
    *this = reinterpret_cast<const char*>(s);
}

CKString::CKString(const WCHAR* wide)
{
    Init();
    *this = wide;
}

CKString::CKString(char ch, int repeat)
{
    Init();
    if (repeat > 0) {
        AllocBuffer(repeat);
        std::memset(m_pchData, ch, static_cast<size_t>(repeat));
    }
}

CKString::CKString(const char* s, int length)
{
    Init();
    // Copies exactly length bytes without looking for a terminator, so s must have that many
    // readable, and zeros among them count as text.
    if (s && length > 0) {
        AllocBuffer(length);
        std::memcpy(m_pchData, s, static_cast<size_t>(length));
    }
}

CKString::~CKString()
{
    Release();
}

const CKString& CKString::operator=(const CKString& s)
{
    // Covers self-assignment as well as two strings that already share a buffer.
    if (m_pchData == s.m_pchData) return *this;
    CKStringData* mine = GetData();
    // A locked target keeps its own buffer if the text fits, and a locked source is never shared,
    // so the text is copied in both cases.
    if ((mine->nRefs < 0 && mine != &g_empty.header) || s.GetData()->nRefs < 0) {
        AssignCopy(s.GetLength(), s.m_pchData);
    } else {
        CKStringData* theirs = s.GetData();
        InterlockedIncrement(&theirs->nRefs);
        Release();
        m_pchData = theirs->data();
    }
    return *this;
}

const CKString& CKString::operator=(const char* s)
{
    // Null gives an empty string. The text may be part of this string, which AssignCopy allows
    // for.
    AssignCopy(SafeStrlen(s), s);
    return *this;
}

const CKString& CKString::operator=(const unsigned char* s)
{
    return *this = reinterpret_cast<const char*>(s);
}

const CKString& CKString::operator=(const WCHAR* wide)
{
    if (!wide || !*wide) {
        AssignCopy(0, nullptr);
        return *this;
    }
    // Measured first: a UTF-16 unit can take up to three bytes.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminator, so 1 means no text and 0 a failed conversion; both leave
    // the string empty.
    if (size <= 1) {
        AssignCopy(0, nullptr);
        return *this;
    }
    char* buffer = GetBuffer(size);
    // GetBuffer(size) provides size + 1 bytes, counting the one for its own terminator, which is
    // the limit passed here.
    const int written = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, size + 1, nullptr, nullptr);
    if (written <= 0) buffer[0] = 0;
    // Measures the text up to its first zero, which leaves the converted terminator out of the
    // length.
    ReleaseBuffer(-1);
    return *this;
}

const CKString& CKString::operator=(char ch)
{
    AssignCopy(1, &ch);
    return *this;
}

// ---- length and access ----------------------------------------------------

int CKString::GetLength() const
{
    return GetData()->nDataLength;
}

int CKString::GetAllocLength() const
{
    return GetData()->nAllocLength;
}

BOOL CKString::IsEmpty() const
{
    return GetData()->nDataLength == 0;
}

CKString::operator const char*() const
{
    // The pointer refers to the live buffer, so a later change to the string can invalidate it.
    return m_pchData;
}

char CKString::GetAt(int index) const
{
    // The index is not checked; GetLength() itself is still valid and reads the terminator.
    return m_pchData[index];
}

char CKString::operator[](int index) const
{
    return m_pchData[index];
}

void CKString::SetAt(int index, char ch)
{
    // Separates this string from others sharing the buffer, so they keep the old character. The
    // index must be below GetLength().
    CopyBeforeWrite();
    m_pchData[index] = ch;
}

void CKString::Empty()
{
    CKStringData* data = GetData();
    if (data->nDataLength == 0 && data == &g_empty.header) return;
    // A locked string keeps its buffer and lock and only drops to length 0; any other gives its
    // buffer up.
    if (data->nRefs < 0)
        AssignCopy(0, "");
    else
        Release();
}

// ---- concatenation ----------------------------------------------------------

const CKString& CKString::operator+=(const CKString& s)
{
    ConcatInPlace(s.GetLength(), s.m_pchData);
    return *this;
}

const CKString& CKString::operator+=(const char* s)
{
    ConcatInPlace(SafeStrlen(s), s);
    return *this;
}

const CKString& CKString::operator+=(char ch)
{
    ConcatInPlace(1, &ch);
    return *this;
}

CKString operator+(const CKString& a, const CKString& b)
{
    // A new local string holds only the shared empty buffer, so ConcatCopy may replace its pointer
    // without a leak.
    CKString s;
    s.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
    return s;
}

CKString operator+(const CKString& a, const char* b)
{
    CKString s;
    s.ConcatCopy(a.GetLength(), a.m_pchData, CKString::SafeStrlen(b), b);
    return s;
}

CKString operator+(const char* a, const CKString& b)
{
    CKString s;
    s.ConcatCopy(CKString::SafeStrlen(a), a, b.GetLength(), b.m_pchData);
    return s;
}

CKString operator+(const CKString& a, char b)
{
    CKString s;
    s.ConcatCopy(a.GetLength(), a.m_pchData, 1, &b);
    return s;
}

CKString operator+(char a, const CKString& b)
{
    CKString s;
    s.ConcatCopy(1, &a, b.GetLength(), b.m_pchData);
    return s;
}

// ---- comparison -------------------------------------------------------------

int CKString::Compare(const char* s) const
{
    // Compares bytes up to the first zero, so text after an embedded zero is ignored by this and
    // by the operators below. Null compares as "".
    return std::strcmp(m_pchData, s ? s : "");
}

int CKString::CompareNoCase(const char* s) const
{
    // ASCII letters only, as in the "C" locale.
    const auto* a = reinterpret_cast<const unsigned char*>(m_pchData);
    const auto* b = reinterpret_cast<const unsigned char*>(s ? s : "");
    for (;; ++a, ++b) {
        const int ca = AsciiLower(*a);
        const int cb = AsciiLower(*b);
        // Equal characters that are zero mean both texts ended. "Ab" against "aC" stops at 'b' and
        // 'c' and returns 98 - 99 = -1.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int CKString::Collate(const char* s) const
{
    // The order follows the process's collation locale, unlike Compare().
    return std::strcoll(m_pchData, s ? s : "");
}

bool operator==(const CKString& a, const CKString& b)
{
    return a.Compare(b) == 0;
}
bool operator==(const CKString& a, const char* b)
{
    return a.Compare(b) == 0;
}
bool operator==(const char* a, const CKString& b)
{
    return b.Compare(a) == 0;
}
bool operator!=(const CKString& a, const CKString& b)
{
    return a.Compare(b) != 0;
}
bool operator!=(const CKString& a, const char* b)
{
    return a.Compare(b) != 0;
}
bool operator!=(const char* a, const CKString& b)
{
    return b.Compare(a) != 0;
}
bool operator<(const CKString& a, const CKString& b)
{
    return a.Compare(b) < 0;
}
bool operator<(const CKString& a, const char* b)
{
    return a.Compare(b) < 0;
}
bool operator<(const char* a, const CKString& b)
{
    // With the C string on the left the operands are swapped, so the test is mirrored: a < b
    // becomes b > a.
    return b.Compare(a) > 0;
}
bool operator>(const CKString& a, const CKString& b)
{
    return a.Compare(b) > 0;
}
bool operator>(const CKString& a, const char* b)
{
    return a.Compare(b) > 0;
}
bool operator>(const char* a, const CKString& b)
{
    return b.Compare(a) < 0;
}
bool operator<=(const CKString& a, const CKString& b)
{
    return a.Compare(b) <= 0;
}
bool operator<=(const CKString& a, const char* b)
{
    return a.Compare(b) <= 0;
}
bool operator<=(const char* a, const CKString& b)
{
    return b.Compare(a) >= 0;
}
bool operator>=(const CKString& a, const CKString& b)
{
    return a.Compare(b) >= 0;
}
bool operator>=(const CKString& a, const char* b)
{
    return a.Compare(b) >= 0;
}
bool operator>=(const char* a, const CKString& b)
{
    return b.Compare(a) <= 0;
}

// ---- extraction and search --------------------------------------------------

CKString CKString::Mid(int first, int count) const
{
    const int length = GetLength();
    // A negative start moves to 0 without shortening count, so Mid(-2, 3) returns the first three
    // characters.
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    CKString dest;
    if (first >= length) return dest;
    // Comparing with the remainder avoids the overflow that first + count could cause. For
    // "hello", Mid(3, 10) is cut to 2 characters, "lo".
    if (count > length - first) count = length - first;
    AllocCopy(dest, count, first, 0);
    return dest;
}

CKString CKString::Mid(int first) const
{
    return Mid(first, GetLength() - first);
}

CKString CKString::Left(int count) const
{
    CKString dest;
    // Taking the whole length still makes a new buffer instead of sharing this one.
    AllocCopy(dest, std::clamp(count, 0, GetLength()), 0, 0);
    return dest;
}

CKString CKString::Right(int count) const
{
    const int length = GetLength();
    const int taken = std::clamp(count, 0, length);
    CKString dest;
    // For "hello", Right(2) copies from index 5 - 2 = 3.
    AllocCopy(dest, taken, length - taken, 0);
    return dest;
}

CKString CKString::SpanIncluding(const char* set) const
{
    return Left(static_cast<int>(std::strspn(m_pchData, set ? set : "")));
}

CKString CKString::SpanExcluding(const char* set) const
{
    // A null or empty set excludes nothing, so the text is returned up to its first zero.
    return Left(static_cast<int>(std::strcspn(m_pchData, set ? set : "")));
}

int CKString::Find(char ch) const
{
    // strchr also matches the terminator, so searching for a zero character returns its index, not
    // -1.
    const char* p = std::strchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CKString::ReverseFind(char ch) const
{
    const char* p = std::strrchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CKString::Find(const char* sub) const
{
    // A null or empty sub is found at index 0.
    const char* p = std::strstr(m_pchData, sub ? sub : "");
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CKString::FindOneOf(const char* set) const
{
    const char* p = std::strpbrk(m_pchData, set ? set : "");
    return p ? static_cast<int>(p - m_pchData) : -1;
}

// ---- buffer access ----------------------------------------------------------

char* CKString::GetBuffer(int minLength)
{
    CKStringData* data = GetData();
    if (data->nRefs > 1 || minLength > data->nAllocLength) {
        const int length = data->nDataLength;
        // Never less than the current text, so a small minLength does not truncate it.
        const int size = minLength > length ? minLength : length;
        CKString fresh;
        fresh.AllocBuffer(size);
        if (size > 0) {
            std::memcpy(fresh.m_pchData, data->data(), static_cast<size_t>(length) + 1);
            // AllocBuffer set the length to the full size; this restores the real one. "abc" after
            // GetBuffer(10) has length 3 and capacity 10, and ReleaseBuffer() must record whatever
            // the caller writes.
            fresh.GetData()->nDataLength = length;
        }
        Release();
        m_pchData = fresh.m_pchData;
        fresh.Init();
    }
    return m_pchData;
}

void CKString::ReleaseBuffer(int newLength)
{
    CopyBeforeWrite();
    // -1 asks for the length to be measured, which requires a terminator within the buffer.
    if (newLength == -1) newLength = static_cast<int>(std::strlen(m_pchData));
    CKStringData* data = GetData();
    if (data == &g_empty.header) return;
    if (newLength < 0) newLength = 0;
    // Keeps the terminator inside the allocation: with capacity 10, a request for 50 becomes 10
    // and the zero goes into the eleventh byte.
    if (newLength > data->nAllocLength) newLength = data->nAllocLength;
    data->nDataLength = newLength;
    m_pchData[newLength] = 0;
}

char* CKString::GetBufferSetLength(int newLength)
{
    if (newLength < 0) newLength = 0;
    GetBuffer(newLength);
    if (GetData() != &g_empty.header) {
        // The length is set at once, so characters beyond the old text are uninitialised until the
        // caller fills them.
        GetData()->nDataLength = newLength;
        m_pchData[newLength] = 0;
    }
    return m_pchData;
}

void CKString::FreeExtra()
{
    CKStringData* data = GetData();
    if (data->nDataLength == data->nAllocLength) return;
    CKString exact;
    AllocCopy(exact, data->nDataLength, 0, 0);
    // Read before Release(), which may free the header.
    const bool locked = data->nRefs < 0;
    Release();
    m_pchData = exact.m_pchData;
    exact.Init();
    // The lock moves to the new buffer, except when the text was empty and exact holds the shared
    // empty buffer, whose count must not change.
    if (locked && GetData() != &g_empty.header) GetData()->nRefs = -1;
}

char* CKString::LockBuffer()
{
    // GetBuffer(0) first makes the buffer private. The negative count then forces later copies to
    // duplicate the text, so the returned pointer belongs to this string alone. An empty string
    // without a buffer is not locked.
    char* buffer = GetBuffer(0);
    if (GetData() != &g_empty.header) GetData()->nRefs = -1;
    return buffer;
}

void CKString::UnlockBuffer()
{
    // To be paired with LockBuffer(): on a buffer shared by several strings, setting 1 would lose
    // the other owners.
    if (GetData() != &g_empty.header) GetData()->nRefs = 1;
}

// ---- string resources -------------------------------------------------------

BOOL CKString::LoadStringA(UINT id)
{
    char buffer[256];
    int loaded = kmf::LoadResourceString(id, buffer, 256);
    // A result of 254 or 255 may have been cut off, so only up to 253 characters are accepted
    // here. A resource that is not found gives 0, which empties the string and returns false.
    if (256 - loaded > 2) {
        AssignCopy(loaded, buffer);
        return loaded > 0;
    }
    int size = 256;
    do {
        size += 256;
        // GetBuffer(size - 1) provides size bytes with its terminator. The first pass uses 512 and
        // is repeated with 256 more while fewer than three bytes are left over.
        loaded = kmf::LoadResourceString(id, GetBuffer(size - 1), size);
    } while (size - loaded <= 2);
    ReleaseBuffer(-1);
    return loaded > 0;
}

// ---- helpers for collections of strings -------------------------------------

void KStrConstructElements(CKString* elements, int count)
{
    // Constructs in raw memory; an element that already held a string would lose its buffer
    // without a release.
    for (int i = 0; i < count; ++i) new (&elements[i]) CKString;
}

void KStrDestructElements(CKString* elements, int count)
{
    // Ends the strings only; the array's memory remains the caller's to free.
    for (int i = 0; i < count; ++i) elements[i].~CKString();
}

void KStrCopyElements(CKString* dest, const CKString* src, int count)
{
    // Uses assignment, so dest must already hold constructed strings; unlocked texts are shared,
    // not duplicated.
    for (int i = 0; i < count; ++i) dest[i] = src[i];
}

UINT KStrHashKey(const char* key)
{
    UINT h = 0;
    // Unsigned arithmetic wraps on overflow. "ab" gives 97 * 33 + 98 = 3299. The signed char cast
    // fixes the result where plain char is unsigned: byte 0xE9 adds -23. Null hashes to 0 like "".
    if (key)
        for (; *key; ++key) h = h * 33 + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*key)));
    return h;
}
