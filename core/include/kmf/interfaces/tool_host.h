// The tool interface (IMorTool) and the tool host (IMorToolHost) that every
// document owns: tools receive input and document changes as numbered tool
// events through the host.
#pragma once

#include "win/unknwn.h"

struct IMorView;

struct IMorTool : IUnknown {
    // 1 not handled, 0 handled, a negative HRESULT for an error.
    STDMETHOD(OnEvent)(IMorTool* sender, int event, void* data) PURE;
};

struct IMorToolHost : IUnknown {
    // Offers the event to the tools; codes 400-599 also reach the
    // notification service.
    STDMETHOD(SendEvent)(IUnknown* sender, int event, void* data) PURE;
    STDMETHOD(InitTools)() PURE;
    STDMETHOD(BroadcastEvent)(IUnknown* sender, int event, void* data) PURE;
    STDMETHOD(StartTool)(IMorTool* tool, const GUID* guid, void* data, void* reference, BOOL after, void** node) PURE;
    STDMETHOD(FindTool)(IMorTool* tool, void** node) PURE;
    STDMETHOD(RemoveToolByKey)(IMorTool* tool) PURE;
    STDMETHOD(RemoveTool)(void* node) PURE;
    STDMETHOD(GetCurrentValue)(void** node) PURE;
    STDMETHOD(SetCapture)(IMorView* view) PURE;
    STDMETHOD(ReleaseCapture)(IMorView* view) PURE;
    STDMETHOD(SetTimer)(IMorView* view, UINT milliseconds, UINT* id) PURE;
    STDMETHOD(KillTimer)(IMorView* view, UINT id) PURE;
    STDMETHOD(GetKeyState)(DWORD* bits) PURE;
    STDMETHOD(UpdateToolMarks)(IMorView* view, IMorTool* tool) PURE;
    STDMETHOD(DrawToolMarks)(IMorView* view, IMorTool* tool) PURE;
    STDMETHOD(LockCounter)(BOOL add) PURE;
};
