// Base of the application framework: strings, geometry helpers, objects with
// run-time class information and dynamic creation.
#pragma once

#include "win/types.h"
#include "win/user.h"

#include <cstdarg>
#include <string>

#define KV_MFC_API KV_EXPORT

// ---- strings --------------------------------------------------------------------------------
// A byte string in the platform's code page (UTF-8).
class KV_MFC_API CString {
public:
    CString() = default;
    // A null pointer gives an empty string, here and in the assignment, append and join operators
    // below.
    CString(const char* s) : m_s(s ? s : "") {}
    // Takes exactly n bytes, embedded NULs included, so s must have that many. Zero or a negative
    // n gives an empty string.
    CString(const char* s, int n) : m_s(s ? std::string(s, n > 0 ? size_t(n) : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : m_s(repeat > 0 ? size_t(repeat) : 0, ch) {}
    CString(const std::string& s) : m_s(s) {}

    // Counts bytes, not characters: an "é" in UTF-8 adds 2.
    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    // The pointer leads into this string's own storage. It must not be kept past a change to the
    // string or its end.
    operator const char*() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    // Checked access: a negative index turns into a huge size_t, and like an index equal to the
    // length it throws std::out_of_range. The terminator cannot be read this way.
    char GetAt(int i) const { return m_s.at(size_t(i)); }
    char operator[](int i) const { return GetAt(i); }
    void SetAt(int i, char ch) { m_s.at(size_t(i)) = ch; }

    CString& operator=(const char* s)
    {
        m_s = s ? s : "";
        return *this;
    }
    CString& operator+=(const char* s)
    {
        m_s += s ? s : "";
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_s += ch;
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_s += s.m_s;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // Null compares equal to an empty string.
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    // Orders by byte value, so "Z" comes before "a". It lets the string serve as a key in ordered
    // containers.
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    int Compare(const char* s) const;
    // ASCII letters only, as the file names and keys compared with it need.
    int CompareNoCase(const char* s) const;
    int Find(char ch, int start = 0) const;
    int Find(const char* s, int start = 0) const;
    int ReverseFind(char ch) const;
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first, int n = -1) const;
    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim() { return TrimRight().TrimLeft(); }
    int Replace(const char* from, const char* to);
    // The attribute counts the hidden this as argument 1, so the format is 2 and the values start
    // at 3. A CString among the values must be cast to const char*, as variadic arguments are not
    // converted.
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* fmt, va_list args);
    // A string of the resource library in use (AfxGetResourceHandle).
    BOOL LoadString(UINT id);
    // Room for n characters; ReleaseBuffer(-1) takes the length up to the first NUL.
    char* GetBuffer(int n);
    void ReleaseBuffer(int n = -1);

private:
    std::string m_s;
};

// ---- geometry ---------------------------------------------------------------------------------
struct CSize : SIZE {
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};
struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    // Not explicit, so a plain POINT can be passed wherever a CPoint is expected.
    CPoint(POINT p) : POINT(p) {}
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend CPoint operator-(const CPoint& a, const CPoint& b) { return CPoint(a.x - b.x, a.y - b.y); }
    friend CPoint operator+(const CPoint& a, const CPoint& b) { return CPoint(a.x + b.x, a.y + b.y); }
};
// Right and bottom lie just outside the rectangle; the width, the emptiness test and the hit test
// all count on that. Nothing here swaps reversed edges, so width and height can be negative.
struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // The size is added to the corner: point (10, 20) with size 30 by 40 gives 10, 20, 40, 60.
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Moves each edge outwards, so dx = 2 makes the rectangle 4 wider.
    void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
    void OffsetRect(POINT d) { OffsetRect(d.x, d.y); }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Integer division drops the fraction: edges 0 and 5 give 2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Reversed edges count as empty, just like a width or height of zero.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    // For 0, 0, 10, 10 the point (9, 9) is inside and (10, 9) is not, so rectangles that share an
    // edge never both claim a point.
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void DeflateRect(int dx, int dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
    // Here each edge has its own distance, while the version with two arguments takes each
    // distance off both opposite edges.
    void DeflateRect(int l, int t, int r, int b) { left += l, top += t, right -= r, bottom -= b; }
    // Lets a CRect be passed without & to functions that take a RECT pointer, including those that
    // write to it.
    operator LPRECT() { return this; }
    operator const RECT*() const { return this; }
    friend bool operator==(const CRect& a, const CRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
};

// ---- objects and run-time classes ---------------------------------------------------------------
class CObject;

// KV_IMPLEMENT_RUNTIMECLASS fills this by position, so the order of the fields must match the
// order in that macro.
struct KV_MFC_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();
    // Links each class to its base by address. An address is known before any constructor runs, so
    // the order in which source files are initialised does not affect the chain.
    CRuntimeClass* m_pBaseClass;

    // Null for a class without dynamic creation.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // A class declared dynamic, by its name (for documents and views named in profiles).
    static CRuntimeClass* FromName(const char* name);
};

// Registers a run-time class by name at static initialisation.
struct KV_MFC_API AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* cls);
};

class KV_MFC_API CObject {
public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    // The root record. Its name follows the class##cls pattern, so RUNTIME_CLASS(CObject) works
    // for classes derived directly from CObject.
    static CRuntimeClass classCObject;

protected:
    // Protected, so objects come only from derived classes, and outside code cannot copy just the
    // base part of one.
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// RUNTIME_CLASS(CWinApp) becomes (&CWinApp::classCWinApp). The name is pasted together, so it must
// be a plain class name without a namespace in front.
#define RUNTIME_CLASS(cls) (&cls::class##cls)

// Leaves the class in its public section, so members after it are public until another access word
// is given.
#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
    static CRuntimeClass class##cls;                                                                                   \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                                         \
    DECLARE_DYNAMIC(cls)                                                                                               \
    static CObject* CreateObject();

// Belongs in one source file per class, as it defines the static record. The record stands before
// the registering object, whose constructor receives its address at start-up.
#define KV_IMPLEMENT_RUNTIMECLASS(cls, base, create)                                                                   \
    CRuntimeClass cls::class##cls = {#cls, int(sizeof(cls)), create, RUNTIME_CLASS(base)};                             \
    static const AFX_CLASSINIT kv_init_##cls(&cls::class##cls);                                                        \
    CRuntimeClass* cls::GetRuntimeClass() const                                                                        \
    {                                                                                                                  \
        return RUNTIME_CLASS(cls);                                                                                     \
    }

// The null creator marks a class that has type information but cannot be created by name.
#define IMPLEMENT_DYNAMIC(cls, base) KV_IMPLEMENT_RUNTIMECLASS(cls, base, nullptr)
// Needs a default constructor. That may be protected, since the creating function is a member of
// the class. The new object belongs to the caller.
#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
    CObject* cls::CreateObject()                                                                                       \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    KV_IMPLEMENT_RUNTIMECLASS(cls, base, cls::CreateObject)

// Gives null for a null pointer or an object of another class. The argument is evaluated up to
// three times, so it must not have side effects.
#define DYNAMIC_DOWNCAST(cls, obj) ((obj) && (obj)->IsKindOf(RUNTIME_CLASS(cls)) ? static_cast<cls*>(obj) : nullptr)
