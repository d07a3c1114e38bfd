// CKString: the suite's 8-bit text string in the ANSI code page (UTF-8).
//
// One pointer to the characters, which are preceded by a reference-counted
// header (CKStringData); copies share one buffer until one of them writes
// (copy on write). A locked buffer (LockBuffer) belongs to one string and is
// copied, never shared. Only the reference count is interlocked: strings
// sharing a buffer may live on different threads, one CKString object is
// used by one thread at a time.
#pragma once

#include <cstdarg>

#include "kmf/export.h"

struct CKStringData {
    LONG nRefs;       // sharing strings; -1 locked or the shared empty buffer
    int nDataLength;  // characters, without the terminating zero
    int nAllocLength; // capacity, without the terminating zero
    char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(CKStringData) == 12);

class CKString;
KMF_API CKString operator+(const CKString& a, const CKString& b);
KMF_API CKString operator+(const CKString& a, const char* b);
KMF_API CKString operator+(const char* a, const CKString& b);
KMF_API CKString operator+(const CKString& a, char b);
KMF_API CKString operator+(char a, const CKString& b);

class KMF_API CKString {
public:
    CKString();
    CKString(const CKString& s);
    // A non-null value below 0x10000 is a string-resource number.
    CKString(const char* s);
    CKString(const unsigned char* s);
    CKString(const WCHAR* wide);
    CKString(char ch, int repeat);
    CKString(const char* s, int length);
    ~CKString();

    const CKString& operator=(const CKString& s);
    const CKString& operator=(const char* s);
    const CKString& operator=(const unsigned char* s);
    const CKString& operator=(const WCHAR* wide);
    const CKString& operator=(char ch);

    int GetLength() const;
    int GetAllocLength() const;
    BOOL IsEmpty() const;
    operator const char*() const;
    char GetAt(int index) const;
    char operator[](int index) const;
    void SetAt(int index, char ch);
    void Empty();

    const CKString& operator+=(const CKString& s);
    const CKString& operator+=(const char* s);
    const CKString& operator+=(char ch);

    int Compare(const char* s) const;
    int CompareNoCase(const char* s) const;
    int Collate(const char* s) const;

    CKString Mid(int first, int count) const;
    CKString Mid(int first) const;
    CKString Left(int count) const;
    CKString Right(int count) const;
    CKString SpanIncluding(const char* set) const;
    CKString SpanExcluding(const char* set) const;

    int Find(char ch) const;
    int ReverseFind(char ch) const;
    int Find(const char* sub) const;
    int FindOneOf(const char* set) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void CharToOemA();
    void OemToCharA();
    void TrimRight();
    void TrimLeft();

    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int newLength);
    void FreeExtra();
    char* LockBuffer();
    void UnlockBuffer();

    // Format texts come from string tables: a width or precision above
    // kMaxFormatField (written out or given by '*') counts as kMaxFormatField,
    // so no conversion grows beyond it.
    static constexpr int kMaxFormatField = 4096;
    void Format(const char* format, ...);
    void Format(UINT formatId, ...);
    void FormatV(const char* format, va_list args);
    void FormatMessageA(const char* format, ...);
    void FormatMessageA(UINT formatId, ...);
    BOOL LoadStringA(UINT id);

    friend CKString operator+(const CKString& a, const CKString& b);
    friend CKString operator+(const CKString& a, const char* b);
    friend CKString operator+(const char* a, const CKString& b);
    friend CKString operator+(const CKString& a, char b);
    friend CKString operator+(char a, const CKString& b);

protected:
    char* m_pchData; // never null

    void Init();
    CKStringData* GetData() const;
    void AllocBuffer(int length);
    void Release();
    static void Release(CKStringData* data);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int length);
    void AllocCopy(CKString& dest, int copyLength, int copyIndex, int extraLength) const;
    void AssignCopy(int length, const char* text);
    void ConcatCopy(int length1, const char* text1, int length2, const char* text2);
    void ConcatInPlace(int length, const char* text);
    static int SafeStrlen(const char* text);
};
static_assert(sizeof(CKString) == sizeof(char*));

KMF_API bool operator==(const CKString& a, const CKString& b);
KMF_API bool operator==(const CKString& a, const char* b);
KMF_API bool operator==(const char* a, const CKString& b);
KMF_API bool operator!=(const CKString& a, const CKString& b);
KMF_API bool operator!=(const CKString& a, const char* b);
KMF_API bool operator!=(const char* a, const CKString& b);
KMF_API bool operator<(const CKString& a, const CKString& b);
KMF_API bool operator<(const CKString& a, const char* b);
KMF_API bool operator<(const char* a, const CKString& b);
KMF_API bool operator>(const CKString& a, const CKString& b);
KMF_API bool operator>(const CKString& a, const char* b);
KMF_API bool operator>(const char* a, const CKString& b);
KMF_API bool operator<=(const CKString& a, const CKString& b);
KMF_API bool operator<=(const CKString& a, const char* b);
KMF_API bool operator<=(const char* a, const CKString& b);
KMF_API bool operator>=(const CKString& a, const CKString& b);
KMF_API bool operator>=(const CKString& a, const char* b);
KMF_API bool operator>=(const char* a, const CKString& b);

// Runs of strings in collections: construct empty, destroy, assign element
// by element.
KMF_API void KStrConstructElements(CKString* elements, int count);
KMF_API void KStrDestructElements(CKString* elements, int count);
KMF_API void KStrCopyElements(CKString* dest, const CKString* src, int count);
// h = h * 33 + c over the bytes, taken as signed characters.
KMF_API UINT KStrHashKey(const char* key);

// ANSI code page <-> UTF-16 into caller buffers.
// These two return the count the conversion gives (the size needed when dest
// is null) and zero-terminate at count - 1; a zero count with a buffer
// returns 0 at once.
KMF_API int KStrWideToAnsi(char* dest, const WCHAR* src, int count);
KMF_API int KStrAnsiToWide(WCHAR* dest, const char* src, int count);
// These two return dest, or null for a null source; the result is always
// terminated within count characters.
KMF_API char* KStrWideToAnsiBuf(char* dest, const WCHAR* src, int count);
KMF_API WCHAR* KStrAnsiToWideBuf(WCHAR* dest, const char* src, int count);
