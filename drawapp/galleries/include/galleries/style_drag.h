// Styles by drag-and-drop: the drop target that galleries and controls
// embed, registered for their window with the mask of the style kinds they
// take, and the drag starters that put one style into the core's data
// object with its name and run the drag with a cursor showing the style.
// Main thread only.
#pragma once

#include "galleries/style_values.h"

#include "win/data_object.h"
#include "win/user.h"

class CStyleDropTarget : public IDropTarget {
public:
    CStyleDropTarget() = default;
    CStyleDropTarget(const CStyleDropTarget&) = delete;
    CStyleDropTarget& operator=(const CStyleDropTarget&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    // Never deletes: the owner makes and destroys the target with itself.
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    // Does not revoke: the owner revokes before its window goes.
    virtual ~CStyleDropTarget() = default;

    virtual DWORD GetDropEffect(POINTL* point, DWORD keys);
    // 1: not objects; 0 would take the data as objects.
    virtual int QueryObjects(IDataObject* data);
    virtual int OnDropReserved(DWORD, DWORD, DWORD);
    // Values and names live only during the call.
    virtual int OnDropColor(CColor* colour, int* noColor, POINTL* point, const char* name);
    virtual int OnDropFill(CFillValue* fill, POINTL* point, const char* name);
    virtual int OnDropTransparency(CFillValue* fill, POINTL* point, const char* name);
    virtual int OnDropPen(CLineValue* pen, POINTL* point, const char* name);
    virtual int OnDropShadow(CShadowValue* shadow, POINTL* point, const char* name);

    // Nothing when a window is registered already; the error of the
    // registration when it fails (nothing kept then).
    HRESULT Register(HWND window, UINT mask);
    void Revoke();
    // The kind to act on: the data's style kind when the mask takes it, the
    // objects bit when the mask has it and the data are objects, else 0.
    UINT GetAcceptedKind(IDataObject* data);
    // A copy of the data's text (new[]; the caller deletes it), or null.
    static char* GetDropName(IDataObject* data);

    HWND Window() const { return m_hWnd; }
    UINT Mask() const { return m_mask; }
    BOOL Accepting() const { return m_accepting; }

private:
    HRESULT DropKind(UINT kind, IDataObject* data, POINTL point);

    LONG m_refs = 0;
    HWND m_hWnd = nullptr;
    BOOL m_accepting = FALSE;
    UINT m_mask = 0;
};

class CStyleDropSource final : public IDropSource {
public:
    // cursor: shown while a target takes a copy; may be null.
    explicit CStyleDropSource(HCURSOR cursor) : m_cursor(cursor) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override;
    STDMETHODIMP GiveFeedback(DWORD effect) override;

private:
    ~CStyleDropSource() = default;
    LONG m_refs = 0;
    HCURSOR m_cursor;
};

// The drop effect: DROPEFFECT_COPY when a target took the style, else 0.
DWORD DragColor(CColor* colour, const char* name); // null: no colour
// recordKind 10 a fill, 11 a transparency; any other drags nothing.
DWORD DragFillStyle(CFillValue* fill, int recordKind, const char* name);
DWORD DragPenStyle(CLineValue* pen, const char* name);
DWORD DragShadowStyle(CShadowValue* shadow, const char* name);
DWORD DragFile(const char* path);
// The file inserted into the document, placed for view, as one step.
HRESULT InsertFileIntoDocument(const char* path, IUnknown* document, struct IMorView* view);

void AttachStyleName(IDataObject* data, const char* name);
// Cursors made from the resource library's icons; each is the drag's, to be
// destroyed after it, except an icon used as it was loaded (DestroyDragCursor
// tells them apart).
HCURSOR MakeColorDragCursor(CColor* colour);
HCURSOR MakeFillDragCursor(CFillValue* fill, int recordKind);
HCURSOR MakePenDragCursor(int noPen);
HCURSOR MakeShadowDragCursor(int noShadow);
void DestroyDragCursor(HCURSOR cursor);
