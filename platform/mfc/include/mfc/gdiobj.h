// Device contexts and drawing objects as owning wrappers over GDI handles.
#pragma once

#include "mfc/wnd.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

// An owned GDI object; deleted with the wrapper unless detached.
class KV_MFC_API CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    // Runs for the derived wrappers too, since none of them declares a destructor. Select the
    // object out of any device context before its wrapper goes, because GDI does not delete a pen
    // or brush that is still selected.
    ~CGdiObject() override { DeleteObject(); }
    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes ownership of h, and only into an empty wrapper, so a held handle is never overwritten.
    // A null h gives FALSE, which is how the Create methods below report a failed GDI call. Call
    // DeleteObject before creating into a wrapper that has been used.
    BOOL Attach(HGDIOBJ h)
    {
        if (m_hObject || !h) return FALSE;
        m_hObject = h;
        return TRUE;
    }
    // Gives the handle up without deleting it: the caller owns it from here, and the wrapper can
    // be attached to again.
    HGDIOBJ Detach()
    {
        HGDIOBJ h = m_hObject;
        m_hObject = nullptr;
        return h;
    }
    BOOL DeleteObject()
    {
        if (!m_hObject) return FALSE;
        // Detach empties the member before the GDI call, so the handle is passed on once; a second
        // call, or the destructor after an explicit one, finds null and returns FALSE.
        return ::DeleteObject(Detach());
    }
};

class KV_MFC_API CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // The result of CreatePen is dropped here, so a failure shows only as a null m_hObject.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    // The cast is unchecked: Attach accepts any kind of GDI handle, so the caller must have
    // attached a pen.
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class KV_MFC_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class KV_MFC_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONTA* lf) { return Attach(::CreateFontIndirectA(lf)); }
    // The height is in tenths of a point: 120 asks for a 12 point font.
    BOOL CreatePointFont(int tenthsOfPoint, LPCSTR face, HDC hdc = nullptr);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class KV_MFC_API CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL CreateCompatibleBitmap(HDC hdc, int cx, int cy) { return Attach(::CreateCompatibleBitmap(hdc, cx, cy)); }
    BOOL LoadBitmap(UINT id);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class KV_MFC_API CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    // The result goes into this object's region, which must exist already, for example from
    // CreateRectRgn(0, 0, 0, 0). a must not be null; b may be, for RGN_COPY, which uses one
    // source. Returns the kind of region or ERROR, not a BOOL.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode)
    {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->m_hObject),
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

// Palettes have no effect on true-colour surfaces; the object only exists.
class KV_MFC_API CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
};

class KV_MFC_API CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC h)
    {
        if (m_hDC || !h) return FALSE;
        m_hDC = h;
        return TRUE;
    }
    HDC Detach()
    {
        HDC h = m_hDC;
        m_hDC = nullptr;
        return h;
    }
    // A null other asks for a context compatible with the screen.
    BOOL CreateCompatibleDC(CDC* other) { return Attach(::CreateCompatibleDC(other ? other->m_hDC : nullptr)); }
    BOOL DeleteDC()
    {
        if (!m_hDC) return FALSE;
        return ::DeleteDC(Detach());
    }
    HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
    // Ownership stays with the wrapper, which must outlive the selection. Keep the returned
    // previous object and select it back before o is deleted. o must not be null.
    HGDIOBJ SelectObject(CGdiObject* o) { return ::SelectObject(m_hDC, o->m_hObject); }
    HGDIOBJ SelectStockObject(int i) { return ::SelectObject(m_hDC, ::GetStockObject(i)); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    // n is a value SaveDC returned, or negative to count back from the current state: -1 restores
    // the latest save.
    BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
    int SetROP2(int r) { return ::SetROP2(m_hDC, r); }
    int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
    CPoint MoveTo(int x, int y)
    {
        // Zeroed so that a failed call returns (0, 0) and not stray values.
        POINT old{};
        ::MoveToEx(m_hDC, x, y, &old);
        return old;
    }
    // Draws up to the end point but not the point itself, which becomes the current position.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    void FillRect(const RECT* r, CBrush* b) { ::FillRect(m_hDC, r, static_cast<HBRUSH>(b->m_hObject)); }
    void FillSolidRect(const RECT* r, COLORREF c);
    BOOL TextOut(int x, int y, const CString& s) { return ::TextOutA(m_hDC, x, y, s, s.GetLength()); }
    // With DT_CALCRECT in format nothing is drawn and r is resized to fit the text, so r must be
    // writable.
    int DrawText(const CString& s, LPRECT r, UINT format) { return ::DrawTextA(m_hDC, s, s.GetLength(), r, format); }
    CSize GetTextExtent(const CString& s) const
    {
        // A failed measurement leaves this at zero, so the caller gets an empty size.
        SIZE sz{0, 0};
        ::GetTextExtentPoint32A(m_hDC, s, s.GetLength(), &sz);
        return CSize(sz.cx, sz.cy);
    }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    // src may be null for raster operations that read no source, such as PATBLT.
    BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, xs, ys, rop);
    }
    int GetDeviceCaps(int i) const { return ::GetDeviceCaps(m_hDC, i); }
    BOOL IsPrinting() const { return m_bPrinting; }
    // A plain flag that IsPrinting returns as it is; the device is not asked.
    BOOL m_bPrinting = FALSE;
};

// BeginPaint and EndPaint for the scope.
class KV_MFC_API CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

// GetDC (or GetWindowDC) and ReleaseDC for the scope.
class KV_MFC_API CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// Declares no destructor of its own, so leaving the scope runs the one of CClientDC with the
// inherited m_hWnd.
class KV_MFC_API CWindowDC : public CClientDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* wnd);
};
