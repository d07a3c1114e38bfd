// IMorView, a view's interface (one window showing one page of a document).
#pragma once

#include "kmf/interfaces/mapper.h"
#include "kmf/records/device.h"
#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

// Pointers to these types are all that the interface uses, so the declarations are enough here;
// code that looks inside one needs its full definition.
struct IMorUIManager;
struct IMorDrawContext;
struct MSG;
class CMapper;

// Commands of IMorView::Command.
enum : int {
    // The codes have gaps and travel as a plain int, so the compiler does not catch a wrong number
    // passed to Command.
    VIEWCMD_PAUSE = 1,
    VIEWCMD_RESUME = 2,
    VIEWCMD_HANDS_OFF = 8,
    VIEWCMD_RESTORE = 9,
    VIEWCMD_TEXT_AS_CURVES = 13,
    VIEWCMD_TEXT_AS_TEXT = 14,
};

// Lengths in user units (IMorView::MapSize).
struct tagFCSIZE {
    // Doubles keep the fractions that the integer SIZE on the device side cannot hold. MapSize
    // takes this struct as void*, so the compiler does not check what the caller passes.
    double cx;
    double cy;
};

// Zoom modes of IMorView::Zoom.
#define VIEWZOOM_FIT_PAGE 1
#define VIEWZOOM_RESTORE 16

// Callers reach each method by its place in the vtable: the three IUnknown methods take slots 0 to
// 2, GetDocument slot 3. Inserting, removing or reordering a method shifts those after it and
// breaks modules that are not rebuilt.
struct IMorView : IUnknown {
    // The result is typed as plain IUnknown; a caller that needs the document interface has to
    // query for it.
    STDMETHOD(GetDocument)(IUnknown** out) PURE;
    STDMETHOD(GetViewUIManager)(IMorUIManager** out, BOOL create) PURE;
    STDMETHOD(ProcessMessage)(MSG* message) PURE;
    STDMETHOD(Command)(int code, void* data) PURE;
    STDMETHOD(GetHWND)(HWND* out) PURE;
    STDMETHOD(GetDeviceDC)(HDC* out) PURE;
    STDMETHOD(ReleaseDeviceDC)(HDC dc) PURE;
    STDMETHOD(SetDrawState)(DWORD bits) PURE;
    STDMETHOD(GetDrawState)(DWORD* bits) PURE;
    STDMETHOD(SetDrawStateBitsCtrlFilter)(DWORD filter) PURE;
    STDMETHOD(GetDrawStateBitsCtrlFilter)(DWORD* filter) PURE;
    STDMETHOD(SetRedrawQuality)(int quality) PURE;
    STDMETHOD(SetDeviceType)(const tagDEVICETYPE* type) PURE;
    STDMETHOD(GetDeviceType)(tagDEVICETYPE* type) PURE;
    STDMETHOD(SetCurrentPage)(int page) PURE;
    STDMETHOD(GetCurrentPage)(int* page) PURE;
    STDMETHOD(SetClient)(const RECT* rect) PURE;
    STDMETHOD(GetClient)(RECT* rect) PURE;
    STDMETHOD(GetDefaultMapper)(IMorMapper** out) PURE;
    STDMETHOD(CreateViewMapper)(IMorMapper** out, BOOL linked) PURE;
    STDMETHOD(Zoom)(int mode, void* data) PURE;
    STDMETHOD(GetZoomState)(tagMORZOOMSTATE* state) PURE;
    STDMETHOD(EnableScroll)(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind) PURE;
    STDMETHOD(ScrollBy)(SIZE* delta, int units) PURE;
    STDMETHOD(ScrollEnd)() PURE;
    STDMETHOD(GetScrollData)(void* data) PURE;
    // toUser picks the direction of the conversion, so either pointer may be the one written; that
    // is why neither is const.
    STDMETHOD(MapPoint)(POINT* point, void* userPoint, CMapper* units, BOOL toUser) PURE;
    STDMETHOD(MapRect)(RECT* rect, void* userRect, CMapper* units, BOOL toUser) PURE;
    STDMETHOD(MapSize)(SIZE* size, void* userSize, CMapper* units, BOOL toUser) PURE;
    STDMETHOD(Update)(const RECT* rect, HRGN region) PURE;
    // Document units; null redraws everything.
    STDMETHOD(DrawDocument)(const RECT* rect) PURE;
    STDMETHOD(Synchronize)() PURE;
    STDMETHOD(GetDrawContext)(IMorDrawContext** out, int rop2, HDC dc) PURE;
    STDMETHOD(ReleaseDrawContext)(IMorDrawContext* context) PURE;
    // record is untyped: sender and receiver must agree on its layout for each code.
    STDMETHOD(OnCoreNotify)(int code, void* record) PURE;
};
