// The eyedropper.
#include "ktools/eyedropper_tool.h"

#include "kmf/geometry/star_profile.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cstdlib>

namespace {

constexpr int kEyedropperCursor = 1694;
constexpr int kColourItem = 133;
constexpr int kRemoveEyedropperEvent = 305;

} // namespace

// One-shot makes EndDrag remove the tool after a single pick, and skipping the query means its
// press is not offered to the other tools.
CEyedropperTool::CEyedropperTool(int target) : m_hCursor(nullptr), m_nTarget(target)
{
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(kEyedropperCursor));
    m_dwFlags |= TOOLF_SELF_REMOVING;
    m_bOneShot = TRUE;
    m_bSkipQuery = TRUE;
}

CEyedropperTool::~CEyedropperTool() = default;

void CEyedropperTool::OnFinalRelease()
{
    RefreshCursorUnderPointer();
    CDragTool::OnFinalRelease();
}

HRESULT CEyedropperTool::OnSetCursor(IMorView*)
{
    SetCursor(m_hCursor);
    return 0;
}

// Lets another part of the program dismiss the eyedropper by event. The answer is 1 even after the
// removal, so the event is not claimed.
HRESULT CEyedropperTool::OnOtherEvent(IMorTool*, int event, void*)
{
    if (event == kRemoveEyedropperEvent && m_pToolHost) m_pToolHost->RemoveToolByKey(this);
    return 1;
}

void CEyedropperTool::SendColour(DWORD colour)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    int row = -1;
    if (!m_pDocument || FAILED(m_pDocument->GetUIManager(&ui.m_p)) || !ui ||
        FAILED(ui->FindGroup(GUID_DocumentSettingsGroup, &row)))
        return;
    ui->ExecuteItem(row, kColourItem, static_cast<LONG_PTR>(colour), 0);
}

// Target 0 reads a pixel from the screen at the release point; other targets ask the object under
// the press point for its style id. Every early exit returns 0 and sends nothing.
HRESULT CEyedropperTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!view || !mapper || !start || !end || !m_pDocument) return 0;
    if (m_nTarget == 0) {
        POINT at = *end;
        // The point takes two steps, from document to view units and then to screen coordinates,
        // because the DC covers the whole screen.
        mapper->MapPoints(end, &at, 1, nullptr, nullptr, 0);
        HWND window = nullptr;
        if (FAILED(view->GetHWND(&window)) || !window) return 0;
        ClientToScreen(window, &at);
        HDC screen = GetDC(nullptr);
        if (!screen) return 0;
        const COLORREF colour = GetPixel(screen, at.x, at.y);
        // GetPixel gives CLR_INVALID for a point outside the clipping region, and SuckColorHard is
        // then skipped.
        const unsigned long sampled = colour == CLR_INVALID ? CLR_INVALID : SuckColorHard(screen, at);
        ReleaseDC(nullptr, screen);
        // Outside every window of the program there is nothing to read.
        if (sampled != CLR_INVALID) SendColour(static_cast<DWORD>(sampled));
        return 0;
    }
    int page = 0;
    view->GetCurrentPage(&page);
    POINT tolerance{4, 4};
    // Turns a reach of 4 pixels into document units, so picking feels the same at different zoom
    // levels. The mapped length may be negative, hence the abs below.
    mapper->MapPoints(&tolerance, &tolerance, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
    tagOBJECTDATA hit{};
    const DWORD options = m_nTarget <= 2 ? 112 : 120;
    // Uses start, not end: the object pressed on is picked even if the pointer has moved away
    // before the release.
    if (m_pDocument->HitTest(start, std::abs(tolerance.x), page, options, &hit, nullptr) != S_OK || !hit.pObject)
        return 0;
    CInterfacePtr<IUnknown, IID_IUnknown> unknown;
    if (FAILED(m_pDocument->GetObject(&hit, &unknown.m_p)) || !unknown) return 0;
    IMorObject* object = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object))) || !object) return 0;
    // Preset to -1, the mark for no style, so a call that succeeds without writing a value sends
    // nothing.
    LONG colour = -1;
    const HRESULT hr = object->GetStyleId(m_nTarget, &colour);
    object->Release();
    // An object without a style of the kind gives nothing to pick.
    if (SUCCEEDED(hr) && colour != -1) SendColour(static_cast<DWORD>(colour));
    return 0;
}
