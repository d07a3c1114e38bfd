// The in-place text editor.
#include "kedit/text_editor_tool.h"

#include "edit_cursors.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/device.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/text_data.h"
#include "win/gdi.h"
#include "win/oleauto.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Edits text directly in the view, drawing through a text engine into an off-screen picture that
// is copied to the screen. PrepareLayout lays the text out and gets the editing interface;
// CreateSurface takes a picture of the view, blanks the text field in it and connects the engine
// to a second bitmap. Mouse, key, character and command handlers change the caret or text through
// m_pEditor and then call Refresh. StoreText ends an edit: in mode 0 it applies changed text to
// the object as an undo step, otherwise it hands the text style back to the creator. The surface
// depends on the engine, so it is made after the engine and freed before it.
constexpr int kTextCursor = 1681;
constexpr unsigned kEditTextStep = 2228;
constexpr int kCopyItem = 39, kCutItem = 40, kPasteItem = 41;
constexpr DWORD kRoutedToTool = 8, kItemEnabled = 4;
constexpr int kBlackAndWhiteItem = 137;

// The path is one straight line of two points.
bool StraightPath(const tagMEGAPACK* pack)
{
    bool straight = false;
    if (!pack) return false;
    // The given pack is const, so the view is opened on a duplicate. The inner block closes the
    // view before the duplicate is freed.
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return false;
    {
        CMegaPackView view(copy);
        if (view.ok() && view.get()->nLines == 1) {
            const tagMEGAPLINE& l = view.get()->lpLines[0];
            // Two points are not enough: the segment's type must also be a line, so a two-point
            // path of another type is not straight.
            straight = l.nPoints == 2 && l.lpTypes[0] == MPT_LINE && l.lpTypes[1] == MPT_END;
        }
    }
    mpplMegaPackFree(copy);
    return straight;
}

void UniteBounds(RECT* area, const tagMEGAPACK* pack)
{
    if (!pack) return;
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return;
    {
        CMegaPackView view(copy);
        if (view.ok()) {
            RECT r{};
            GetMPPLineBoundRect(view.get(), &r, 0);
            // An all-zero rectangle stands for an area with nothing in it yet. Uniting 0,0,0,0
            // with 10,20,110,60 would pull the left and top edges to 0, so the first bounds are
            // taken as they are.
            if (area->left == 0 && area->top == 0 && area->right == 0 && area->bottom == 0) {
                *area = r;
            } else {
                area->left = std::min(area->left, r.left);
                area->top = std::min(area->top, r.top);
                area->right = std::max(area->right, r.right);
                area->bottom = std::max(area->bottom, r.bottom);
            }
        }
    }
    mpplMegaPackFree(copy);
}

// Reads a point of the first line only. A null pack, a pack without lines or an index past the end
// gives the point 0,0.
POINT PackPoint(const tagMEGAPACK* pack, int index)
{
    POINT p{};
    if (!pack) return p;
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return p;
    {
        CMegaPackView view(copy);
        if (view.ok() && view.get()->nLines > 0 && view.get()->lpLines[0].nPoints > index)
            p = view.get()->lpLines[0].lpPoints[index];
    }
    mpplMegaPackFree(copy);
    return p;
}

// Two style ids of a table name the same style: the same id, or two styles
// that compare equal.
bool SameStyle(IMorStyleTable* table, LONG a, LONG b)
{
    if (a == b) return true;
    // -1 means no style, and it matches only another -1, which the test above has already
    // accepted.
    if (a == -1 || b == -1) return false;
    CInterfacePtr<IMorStyle, IID_IMorStyle> first, second;
    if (FAILED(table->GetStyle(a, reinterpret_cast<void**>(&first.m_p), IID_IMorStyle)) || !first) return false;
    if (FAILED(table->GetStyle(b, reinterpret_cast<void**>(&second.m_p), IID_IMorStyle)) || !second) return false;
    return first->Compare(second) == S_OK;
}

// Two text blocks hold the same characters in the same paragraphs and runs
// with the same paragraph styles and fonts.
bool SameText(IMorStyleTable* table, tagMORTEXTDATA* a, tagMORTEXTDATA* b)
{
    // The counts are compared before the loops, so every index used below is valid in both blocks.
    if (a->nParagraphs != b->nParagraphs) return false;
    for (DWORD p = 0; p < a->nParagraphs; ++p) {
        const tagMORTEXTPARAGRAPH* pa = textDataParagraph(a, p);
        const tagMORTEXTPARAGRAPH* pb = textDataParagraph(b, p);
        // The split into runs counts as well: "abc" in one run differs from "ab" and "c" in two,
        // even with equal fonts.
        if (pa->nRuns != pb->nRuns || !SameStyle(table, pa->nStyle, pb->nStyle)) return false;
        for (DWORD r = 0; r < pa->nRuns; ++r) {
            const tagMORTEXTRUN* ra = textDataRun(a, p, r);
            const tagMORTEXTRUN* rb = textDataRun(b, p, r);
            if (ra->nChars != rb->nChars || !SameStyle(table, ra->nFont, rb->nFont)) return false;
            if (ra->nChars && std::memcmp(textDataChars(a, ra), textDataChars(b, rb), ra->nChars * sizeof(WCHAR)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

CTextEditorTool::CTextEditorTool()
{
    Construct();
    m_hCursor = LoadEditCursor(kTextCursor);
}

// Used when another tool creates the text: the placement comes from the caller, and StoreText
// writes the resulting style id through creatorStyle. No cursor is loaded here.
CTextEditorTool::CTextEditorTool(int* creatorFlag, const tagTEXTPLACEMENT& placement, LONG* creatorStyle,
                                 BOOL caretAtEnd)
    : CTextFrameTool(creatorFlag, placement, creatorStyle), m_bCaretAtEnd(caretAtEnd)
{
    Construct();
}

void CTextEditorTool::Construct()
{
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
}

CTextEditorTool::~CTextEditorTool()
{
    FreeOutlines();
}

// ---- layout and surface ------------------------------------------------------------------------

HRESULT CTextEditorTool::PrepareLayout(BOOL redraw)
{
    if (redraw) HideToolMarks();
    // The marks are hidden and shown by this method, so the base class is told not to redraw them.
    HRESULT hr = CTextFrameTool::PrepareLayout(FALSE);
    if (SUCCEEDED(hr)) {
        if (m_nMode == 0) {
            // In mode 0 the field covers the object's own bounds as well as the two guide lines.
            // In the other case only the lines decide it.
            m_rcText = RECT{};
            if (m_pObject) m_pObject->GetBounds(&m_rcText, BOUNDS_PEN);
            UniteBounds(&m_rcText, m_pBaseline);
            UniteBounds(&m_rcText, m_pTopLine);
        } else {
            m_rcText = RECT{};
            UniteBounds(&m_rcText, m_pBaseline);
            UniteBounds(&m_rcText, m_pTopLine);
            // The corners go along the baseline and back along the top line, so that the polygon
            // drawn from them in CreateSurface goes round the field instead of crossing itself.
            m_textCorners[0] = PackPoint(m_pBaseline, 0);
            m_textCorners[1] = PackPoint(m_pBaseline, 1);
            m_textCorners[2] = PackPoint(m_pTopLine, 1);
            m_textCorners[3] = PackPoint(m_pTopLine, 0);
        }
        hr = KmfCreateTextEngine(&m_pEngine);
    }
    if (SUCCEEDED(hr) && m_pEngine) {
        m_pEngine->SetDocument(m_pDocument);
        m_pEngine->SetClipOverflow(FALSE);
        DWORD state = 0;
        const int row = DocumentRow();
        if (row != -1) m_pUIManager->GetItemState(row, kBlackAndWhiteItem, &state);
        // The low two bits of an item's state equal 1 when it is checked; OnCommand reads them in
        // the same way.
        m_pEngine->SetPlainDrawing((state & 3u) == 1 ? TRUE : FALSE);
        // The flag is changed on a copy, so m_placement keeps the value it was given. Only a
        // single straight segment is laid out without the outlines flag.
        tagTEXTPLACEMENT layout = m_placement;
        if (StraightPath(m_placement.lpPath))
            layout.dwFlags &= ~TEXTPLACE_OUTLINES;
        else
            layout.dwFlags |= TEXTPLACE_OUTLINES;
        hr = m_pEngine->LayoutTextData(&layout, m_nTextStyle, nullptr, GUID_NULL);
        if (SUCCEEDED(hr)) hr = m_pEngine->GetEditInterface(&m_pEditor);
        // The base text comes from the engine itself, straight after the layout. StoreText later
        // compares one engine result with another, so a difference means an edit and not a change
        // made by the layout.
        if (SUCCEEDED(hr) && m_nMode == 0) TakeBaseText();
        // The result is left out of hr on purpose: without a view no surface can be made, and the
        // layout is still good. OnViewAttach makes the surface later.
        if (SUCCEEDED(hr)) CreateSurface();
    }
    if (redraw) ShowToolMarks();
    return FAILED(hr) ? hr : 0;
}

void CTextEditorTool::FreeOutlines()
{
    // The order matters: the surface uses the editor and the engine, and the editor comes from the
    // engine, so they are let go in that order. Each member is cleared before its Release, so
    // nothing reached from there sees a dying pointer.
    FreeSurface();
    ReleaseBaseText();
    if (IMorTextEdit* editor = m_pEditor) {
        m_pEditor = nullptr;
        editor->Release();
    }
    if (IMorTextEngine* engine = m_pEngine) {
        m_pEngine = nullptr;
        engine->Release();
    }
    CTextFrameTool::FreeOutlines();
}

HRESULT CTextEditorTool::UpdateCommandBar()
{
    return 0;
}

HRESULT CTextEditorTool::CreateSurface()
{
    // Synchronize below can bring redraw or resize notifications, and OnNotify answers those by
    // calling this method. The flag turns such a nested call away.
    if (m_bCreatingSurface || !m_pView) return 1;
    FreeSurface();
    IMorView* view = m_pView;
    // The view may be detached during Synchronize. The extra reference keeps it alive for the
    // comparison that follows, and each exit after this point has to release it.
    view->AddRef();
    m_bCreatingSurface = TRUE;
    // Pending drawing must be finished before the screen is copied, or the background would hold a
    // half-drawn view.
    view->Synchronize();
    m_bCreatingSurface = FALSE;
    if (m_pView != view || !m_pEngine) {
        view->Release();
        return 1;
    }
    RECT client{};
    view->GetClient(&client);
    m_size = SIZE{client.right - client.left, client.bottom - client.top};
    HDC device = nullptr;
    HRESULT hr = view->GetDeviceDC(&device);
    if (FAILED(hr) || !device) {
        view->Release();
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    hr = S_OK;
    // Two bitmaps of the client size are kept. The background holds the view with the text field
    // blanked, and the work bitmap holds that background plus text and frame lines, so text can be
    // redrawn without asking the view to draw again.
    m_hBackground = CreateCompatibleBitmap(device, m_size.cx, m_size.cy);
    m_hWork = CreateCompatibleBitmap(device, m_size.cx, m_size.cy);
    m_hBackgroundDC = CreateCompatibleDC(device);
    m_hWorkDC = CreateCompatibleDC(device);
    if (!m_hBackground || !m_hWork || !m_hBackgroundDC || !m_hWorkDC) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        // The bitmaps that the new DCs came with are remembered, as FreeSurface must select them
        // back.
        m_hOldBackground = SelectObject(m_hBackgroundDC, m_hBackground);
        m_hOldWork = SelectObject(m_hWorkDC, m_hWork);
        BitBlt(m_hBackgroundDC, 0, 0, m_size.cx, m_size.cy, device, 0, 0, SRCCOPY);
    }
    view->ReleaseDeviceDC(device);
    if (SUCCEEDED(hr)) hr = view->CreateViewMapper(&m_pSurfaceMapper, FALSE);
    if (SUCCEEDED(hr) && m_pSurfaceMapper) {
        POINT field[4];
        if (m_nMode == 0) {
            field[0] = POINT{m_rcText.left, m_rcText.top};
            field[1] = POINT{m_rcText.right, m_rcText.top};
            field[2] = POINT{m_rcText.right, m_rcText.bottom};
            field[3] = POINT{m_rcText.left, m_rcText.bottom};
        } else {
            std::copy(m_textCorners, m_textCorners + 4, field);
        }
        m_pSurfaceMapper->MapPoints(field, field, 4, nullptr, nullptr, 0);
        HGDIOBJ brush = SelectObject(m_hBackgroundDC, GetStockObject(WHITE_BRUSH));
        HGDIOBJ pen = SelectObject(m_hBackgroundDC, GetStockObject(WHITE_PEN));
        // The copied screen still shows the text as it was before the edit. The field is painted
        // white in the background so that the old text does not show under the new.
        Polygon(m_hBackgroundDC, field, 4);
        SelectObject(m_hBackgroundDC, pen);
        SelectObject(m_hBackgroundDC, brush);
        tagDEVICETYPE device{0, 1, 4, 0};
        hr = KmfCreateDrawContext(&m_pContext, 0, m_hWorkDC, m_pSurfaceMapper, m_pDocument, nullptr, &device, 0, 0, 0);
        if (SUCCEEDED(hr) && !m_pContext) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        // The output is connected before the caret is shown, so that the engine has somewhere to
        // draw it.
        m_pEngine->SetOutput(m_pContext, IID_IMorDrawContext);
        if (m_pEditor) {
            m_pEditor->ShowCaret(TRUE);
            if (m_bCaretAtEnd) m_pEditor->MoveTextEnd(FALSE);
        }
        ++m_nSurfaces;
        // The work bitmap has no picture yet, so the first refresh is a full one.
        Refresh(TRUE);
    } else {
        // Whatever was created before the failure is freed; FreeSurface checks each handle and
        // pointer, so a partly built surface is fine.
        FreeSurface();
    }
    view->Release();
    return FAILED(hr) ? hr : 0;
}

void CTextEditorTool::FreeSurface()
{
    // The engine draws into the context, so the caret is taken away and the output detached before
    // the context is released.
    if (m_pContext) {
        if (m_pEditor) m_pEditor->ShowCaret(FALSE);
        if (m_pEngine) m_pEngine->DetachOutput(nullptr, nullptr);
        IMorDrawContext* context = m_pContext;
        m_pContext = nullptr;
        context->Release();
    }
    if (m_hBackgroundDC) {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back
        // and the DC deleted before the bitmaps go.
        if (m_hOldBackground) SelectObject(m_hBackgroundDC, m_hOldBackground);
        DeleteDC(m_hBackgroundDC);
    }
    if (m_hWorkDC) {
        if (m_hOldWork) SelectObject(m_hWorkDC, m_hOldWork);
        DeleteDC(m_hWorkDC);
    }
    if (m_hBackground) DeleteObject(m_hBackground);
    if (m_hWork) DeleteObject(m_hWork);
    // Everything is reset to null, which makes a second call harmless and tells Refresh and
    // OnDrawMarks that there is no surface.
    m_hBackgroundDC = m_hWorkDC = nullptr;
    m_hBackground = m_hWork = nullptr;
    m_hOldBackground = m_hOldWork = nullptr;
    if (IMorMapper* mapper = m_pSurfaceMapper) {
        m_pSurfaceMapper = nullptr;
        mapper->Release();
    }
}

// With redrawText TRUE the work bitmap is rebuilt from the background, text and frame lines before
// it is copied to the view. With FALSE it is copied as it stands, which is what the handlers ask
// for when only the caret or the selection moved.
void CTextEditorTool::Refresh(BOOL redrawText)
{
    if (!m_pView || !m_hWorkDC) return;
    HDC device = nullptr;
    if (FAILED(m_pView->GetDeviceDC(&device)) || !device) return;
    if (redrawText) {
        // Starting again from the clean background removes the previous text; rendering over the
        // old picture would leave deleted characters visible.
        BitBlt(m_hWorkDC, 0, 0, m_size.cx, m_size.cy, m_hBackgroundDC, 0, 0, SRCCOPY);
        if (m_pEngine) {
            m_pEngine->Render();
            DWORD overflow = 0;
            tagTEXTLAYOUTINFO info{};
            info.cbSize = sizeof info;
            // If the engine gives no layout information, the overflow flags keep their last
            // values.
            if (SUCCEEDED(m_pEngine->GetLayoutInfo(&overflow, &info))) {
                m_bOverflow1 = (overflow & TEXTOVERFLOW_TOP) ? TRUE : FALSE;
                m_bOverflow2 = (overflow & TEXTOVERFLOW_BOTTOM) ? TRUE : FALSE;
            }
        }
        ktools::CXorScope mix(m_hWorkDC);
        DrawFrameLines(m_hWorkDC, m_pSurfaceMapper);
    }
    BitBlt(device, 0, 0, m_size.cx, m_size.cy, m_hWorkDC, 0, 0, SRCCOPY);
    ++m_nCopies;
    m_pView->ReleaseDeviceDC(device);
    // Whether copy and cut are possible can change with each edit or selection, so their items are
    // updated after every copy to the screen.
    UpdateCopyCutItems();
}

void CTextEditorTool::OnDrawMarks(IMorView* view, IMorMapper*, HDC dc)
{
    // While the view is being redrawn the work bitmap still has the old background, so nothing is
    // copied until OnNotify has made a new surface. Views other than the attached one are left
    // alone.
    if (!dc || m_bSuspended || !m_hWorkDC || !view || view != m_pView || !ShowsTextPage(view)) return;
    BitBlt(dc, 0, 0, m_size.cx, m_size.cy, m_hWorkDC, 0, 0, SRCCOPY);
    ++m_nMarkCopies;
}

// ---- the command bars' clipboard items ---------------------------------------------------------

int CTextEditorTool::ViewBarRow(IMorUIManager** ui) const
{
    *ui = nullptr;
    // Returns -1 without a view, a UI manager or the command group. The manager passed out carries
    // a reference, which the callers hold in an interface pointer.
    if (!m_pView || FAILED(m_pView->GetViewUIManager(ui, FALSE)) || !*ui) return -1;
    int row = -1;
    if (FAILED((*ui)->FindGroup(GUID_ViewCommandGroup, &row))) row = -1;
    return row;
}

void CTextEditorTool::UpdateCopyCutItems()
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    const int row = ViewBarRow(&ui.m_p);
    if (row == -1) return;
    // TRUE only asks whether the action is possible; OnCommand passes FALSE to carry it out.
    const bool copy = m_pEditor && m_pEditor->Copy(TRUE) == S_OK;
    const bool cut = m_pEditor && m_pEditor->Cut(TRUE) == S_OK;
    if (copy)
        ui->SetItemStateBits(row, kCopyItem, kItemEnabled, 1);
    else
        ui->ClearItemStateBits(row, kCopyItem, kItemEnabled, 1);
    if (cut)
        ui->SetItemStateBits(row, kCutItem, kItemEnabled, 1);
    else
        ui->ClearItemStateBits(row, kCutItem, kItemEnabled, 1);
}

// Called when a view is attached and on notification 442, not on each refresh as the copy and cut
// items are.
void CTextEditorTool::UpdatePasteItem()
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    const int row = ViewBarRow(&ui.m_p);
    if (row == -1) return;
    if (m_pEditor && m_pEditor->Paste(TRUE) == S_OK)
        ui->SetItemStateBits(row, kPasteItem, kItemEnabled, 1);
    else
        ui->ClearItemStateBits(row, kPasteItem, kItemEnabled, 1);
}

// Marks the copy, cut and paste items of the view's bar as routed to this tool. Each switch to on
// at attaching needs its switch to off, done in OnViewDetach or OnOtherEvent.
void CTextEditorTool::SetClipboardRouting(BOOL on)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    const int row = ViewBarRow(&ui.m_p);
    if (row == -1) return;
    for (int item : {kCopyItem, kCutItem, kPasteItem}) {
        if (on)
            ui->SetItemStateBits(row, item, kRoutedToTool, 0);
        else
            ui->ClearItemStateBits(row, item, kRoutedToTool, 0);
    }
}

// ---- views -------------------------------------------------------------------------------------

void CTextEditorTool::OnViewAttach(IMorView* view)
{
    CreateSurface();
    // Only an edit of an existing object takes over the clipboard items; with a creator they stay
    // as they are.
    if (view && m_nMode == 0) {
        SetClipboardRouting(TRUE);
        UpdateCopyCutItems();
        UpdatePasteItem();
    }
}

void CTextEditorTool::OnViewDetach(IMorView* view)
{
    CEditToolBase::OnViewDetach(view);
    if (m_nMode == 0) SetClipboardRouting(FALSE);
    // Freeing the surface leaves the engine and its text in place, so StoreText can still read the
    // text after it.
    FreeSurface();
    StoreText();
}

void CTextEditorTool::OnViewAdded(IMorView* view)
{
    if (m_nMode == 0) CEditToolBase::OnViewAdded(view);
}

void CTextEditorTool::OnViewRemoved(IMorView* view)
{
    if (m_nMode == 0) CEditToolBase::OnViewRemoved(view);
}

HRESULT CTextEditorTool::OnSetCursor(IMorView* view)
{
    if (m_nMode == 1) return 1;
    return CEditToolBase::OnSetCursor(view);
}

void CTextEditorTool::OnNotify(IMorTool* sender, int event, void* data)
{
    switch (event) {
    case TOOLEV_VIEW_RESIZED: CreateSurface(); break;
    case TOOLEV_REDRAW_COMPLETE:
        // Drawing is resumed before the new surface is made, as the picture taken earlier no
        // longer matches the view.
        m_bSuspended = FALSE;
        CreateSurface();
        break;
    case TOOLEV_REDRAW_STARTS:
    // From here until the redraw is complete, OnDrawMarks copies nothing, so an outdated picture
    // is not put over the fresh drawing.
    case TOOLEV_REDRAW_RESTARTS: m_bSuspended = TRUE; break;
    case 442: UpdatePasteItem(); break;
    default: break;
    }
    // The editor's own text is what counts while it edits: outside changes of
    // the object do not reload it.
    if (event == TOOLEV_OBJECTS_CHANGED)
        CToolBase::OnNotify(sender, event, data);
    else
        CEditToolBase::OnNotify(sender, event, data);
}

// ---- the mouse ---------------------------------------------------------------------------------

int CTextEditorTool::TrackPointer(POINT position, IMorView* view, BOOL press)
{
    if (!m_pEditor || !view) return 0;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 0;
    POINT point = position;
    // The pointer comes in view coordinates and the editor works in document coordinates, hence
    // the inverse mapping.
    mapper->MapPoints(&position, &point, 1, nullptr, nullptr, MAPF_INVERSE);
    // The bits 1 and 16 are those OnKey reads as Shift. Once set, extending lasts until the next
    // button press, even if the key is let go during the drag.
    if (KeyState() & (1u | 16u)) m_bExtending = TRUE;
    HTEXTCHAR before = nullptr;
    m_pEditor->GetCaretCharacter(&before);
    if (m_pEditor->SetCaretToPoint(&point, m_bExtending) != S_OK) return 0;
    HTEXTCHAR after = nullptr;
    m_pEditor->GetCaretCharacter(&after);
    if (after != before) {
        // On the first drag step the caret has already jumped without selecting. It is put back to
        // the old character and moved again with extension: a press at character 2 dragged to 6
        // first lands on 6 alone, then selects from 2 to 6.
        if (!press && !m_bExtending) {
            m_bExtending = TRUE;
            m_pEditor->SetCaretToCharacter(before, FALSE);
            m_pEditor->SetCaretToCharacter(after, TRUE);
        }
        Refresh(FALSE);
    }
    return 1;
}

HRESULT CTextEditorTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!point || !ShowsTextPage(view)) return 1;
    if (m_pToolHost) {
        tagEVMOUSEDATA offer{sizeof(tagEVMOUSEDATA), 1, view, point->x, point->y};
        // The press is offered to the other tools first. An answer of 0 means that one of them
        // took it, and the caret stays where it is.
        if (m_pToolHost->SendEvent(nullptr, TOOLEV_PRESS_OFFERED, &offer) == 0) return 1;
    }
    // Cleared before tracking, which sets it again if Shift is held; then the press extends the
    // selection from the present caret.
    m_bExtending = FALSE;
    if (!TrackPointer(*point, view, TRUE)) return 1;
    // Set only after the caret was placed, so that moves following a refused press do not select
    // anything.
    m_bSelecting = TRUE;
    return 0;
}

HRESULT CTextEditorTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!point || !ShowsTextPage(view) || !m_bSelecting) return 1;
    TrackPointer(*point, view, FALSE);
    return 0;
}

// Unlike a move, the release does not depend on the page under the pointer, so a drag that ends
// elsewhere is still finished.
HRESULT CTextEditorTool::OnLButtonUp(IMorView* view, const POINT* point)
{
    if (!m_bSelecting || !point) return 1;
    TrackPointer(*point, view, FALSE);
    m_bSelecting = FALSE;
    return 0;
}

HRESULT CTextEditorTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!point || !m_pEditor || !ShowsTextPage(view)) return 1;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    POINT at = *point;
    mapper->MapPoints(point, &at, 1, nullptr, nullptr, MAPF_INVERSE);
    if (m_pEditor->SetCaretToPoint(&at, FALSE) != S_OK) return 1;
    // The word is selected in two steps: the caret goes back to the word's start without
    // selecting, then forward by a word with extension.
    m_pEditor->MoveWordLeft(FALSE);
    m_pEditor->MoveWordRight(TRUE);
    Refresh(FALSE);
    return 0;
}

// ---- keys and characters -----------------------------------------------------------------------

HRESULT CTextEditorTool::OnKey(DWORD code)
{
    // The base class gets the key first, and a key it handles does not reach the text.
    if (CEditToolBase::OnKey(code) == 0) return 0;
    if (!m_pEditor) return 1;
    const DWORD keys = KeyState();
    const BOOL shift = (keys & (1u | 16u)) ? TRUE : FALSE, ctrl = (keys & (2u | 32u)) ? TRUE : FALSE;
    HRESULT hr = S_OK;
    BOOL changed = FALSE;
    switch (code) {
    case 1:
        // With a creator this key is not taken, so 1 is returned and the selection stays. The same
        // holds below for a paragraph break with Shift or Ctrl.
        if (m_nMode == 1) return 1;
        m_pEditor->ClearSelection();
        break;
    case 2:
        if (m_nMode == 1 && (shift || ctrl)) return 1;
        changed = m_pEditor->InsertParagraphBreak() == S_OK;
        break;
    case 3: changed = m_pEditor->DeleteBackward(1) == S_OK; break;
    case 4: KmfMessageBeep(); break;
    case 7: ctrl ? m_pEditor->MoveTextStart(shift) : m_pEditor->MoveLineStart(shift); break;
    case 8: ctrl ? m_pEditor->MoveTextEnd(shift) : m_pEditor->MoveLineEnd(shift); break;
    case 10: changed = m_pEditor->DeleteForward(1) == S_OK; break;
    case 11: hr = ctrl ? m_pEditor->MoveWordLeft(shift) : m_pEditor->MoveCharLeft(shift); break;
    case 12: hr = ctrl ? m_pEditor->MoveWordRight(shift) : m_pEditor->MoveCharRight(shift); break;
    case 13: hr = ctrl ? m_pEditor->MoveParagraphUp(shift) : m_pEditor->MoveLineUp(shift); break;
    case 14: hr = ctrl ? m_pEditor->MoveParagraphDown(shift) : m_pEditor->MoveLineDown(shift); break;
    default: return 1;
    }
    // A caret that could not move, for example at the end of the text, leaves the key unhandled
    // and the picture as it is.
    if (code >= 11 && code <= 14 && hr != S_OK) return 1;
    // Only deletions and paragraph breaks set changed; caret moves do without a new rendering.
    Refresh(changed);
    return 0;
}

// Keeps the full value of a character event for OnChar. Any other event resets it to 0, so an old
// value cannot be joined to a later character.
void CTextEditorTool::PreFilterEvent(IMorTool* sender, int event, void* data)
{
    // A character beyond the basic plane may come whole rather than as its
    // two halves; the dispatch hands on only 16 bits of it.
    m_nCodePoint = event == TOOLEV_CHAR && data ? static_cast<const tagEVKEYDATA*>(data)->dwValue : 0;
    CEditToolBase::PreFilterEvent(sender, event, data);
}

HRESULT CTextEditorTool::OnChar(WCHAR ch)
{
    if (!m_pEditor) return 0;
    if (m_nCodePoint > 0xFFFF && m_nCodePoint <= 0x10FFFF) {
        // The character is split into its two UTF-16 halves. For U+1F600, v is 0xF600, which gives
        // 0xD83D and 0xDE00. The second half then takes the normal path below and finds the first
        // one stored.
        const DWORD v = m_nCodePoint - 0x10000;
        m_chHighSurrogate = static_cast<WCHAR>(0xD800 + (v >> 10));
        ch = static_cast<WCHAR>(0xDC00 + (v & 0x3FF));
    }
    m_nCodePoint = 0;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        // The first half of a character beyond the basic plane: it is
        // inserted with its second half, as one character.
        m_chHighSurrogate = ch;
        return 0;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        // A second half without a stored first one is dropped but still reported as handled.
        if (m_chHighSurrogate) {
            const WCHAR pair[2] = {m_chHighSurrogate, ch};
            m_chHighSurrogate = 0;
            if (BSTR text = SysAllocStringLen(pair, 2)) {
                m_pEditor->InsertText(text);
                SysFreeString(text);
            }
            Refresh(TRUE);
        }
        return 0;
    }
    // An ordinary character after a lone first half discards that half, so it cannot pair up with
    // something typed later.
    m_chHighSurrogate = 0;
    // Ctrl with the space bar types a no-break space.
    if (ch == L' ' && (KeyState() & (2u | 32u))) ch = 0x00A0;
    m_pEditor->TypeChar(ch);
    Refresh(TRUE);
    return 0;
}

HRESULT CTextEditorTool::OnDeadChar(WCHAR)
{
    // Reported as handled with nothing inserted; Windows sends the composed character as a normal
    // one afterwards.
    return 0;
}

// ---- commands ----------------------------------------------------------------------------------

HRESULT CTextEditorTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (m_pEditor && IsDocumentCommand(ui, group)) {
        const LONG_PTR value = DocumentItemValue(item);
        DWORD state = 0;
        m_pUIManager->GetItemState(group, item, &state);
        const BOOL checked = (state & 3u) == 1 ? TRUE : FALSE;
        HRESULT hr = S_FALSE;
        bool taken = true;
        switch (item) {
        case 50:
        case 58:
        case 116:
        // These items are taken without touching the text. As hr stays S_FALSE, they cause only a
        // copy of the picture, and the base class does not see them.
        case 117: break;
        case 51: hr = m_pEditor->SetFontFace(static_cast<LONG>(value)); break;
        case 52: hr = m_pEditor->SetCharset(static_cast<LONG>(value & 0xFF)); break;
        case 53: hr = m_pEditor->SetFontSize(kedit::BitsFloat(value)); break;
        case 54:
        case 55:
        case 56:
        case 57: {
            // The four items map to the attribute bits 1, 2, 4 and 8, so item 56 gives 1 << 2 = 4.
            // The checked state decides between adding and removing.
            const DWORD bit = 1u << (item - 54);
            hr = checked ? m_pEditor->AddFontAttributes(bit) : m_pEditor->RemoveFontAttributes(bit);
            break;
        }
        case 59: hr = m_pEditor->SetAlignment(0); break;
        case 60: hr = m_pEditor->SetAlignment(1); break;
        // The alignment values do not follow the item order here: item 61 sets 3 and item 62 sets
        // 2.
        case 61: hr = m_pEditor->SetAlignment(3); break;
        case 62: hr = m_pEditor->SetAlignment(2); break;
        case 63: hr = m_pEditor->SetAlignment(4); break;
        case 114:
        case 119: hr = m_pEditor->ApplyCurrentFill(); break;
        case 115:
        case 118: hr = m_pEditor->ApplyCurrentPen(); break;
        case 136: hr = m_pEditor->SetLineSpacing(kedit::BitsFloat(value)); break;
        case kBlackAndWhiteItem: hr = m_pEngine ? m_pEngine->SetPlainDrawing(checked) : S_FALSE; break;
        default: taken = false; break;
        }
        if (taken) {
            // The text is rendered again only if the editor reported S_OK. The command counts as
            // handled in either case.
            Refresh(hr == S_OK);
            return 0;
        }
    } else if (m_pEditor && IsViewCommand(ui, group)) {
        switch (item) {
        case EDITITEM_SELECT_ALL:
            m_pEditor->SelectAll();
            Refresh(FALSE);
            return 0;
        case EDITITEM_DELETE: Refresh(m_pEditor->DeleteForward(1) == S_OK); return 0;
        // Copying changes neither text nor caret, so it needs no refresh, unlike cut and paste.
        case kCopyItem: m_pEditor->Copy(FALSE); return 0;
        case kCutItem: Refresh(m_pEditor->Cut(FALSE) == S_OK); return 0;
        case kPasteItem: Refresh(m_pEditor->Paste(FALSE) == S_OK); return 0;
        default: break;
        }
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

// ---- storing -----------------------------------------------------------------------------------

void CTextEditorTool::OnCommitEdit()
{
    StoreText();
}

HRESULT CTextEditorTool::OnOtherEvent(IMorTool* sender, int event, void* data)
{
    // Taken off the host while typing (a toolbox switch ends the edit): the
    // view is let go as at a detach, which stores what was typed.
    if (event == TOOLEV_REMOVED && m_pEngine) {
        // The routing is switched off while m_pView is still set, because the command row is found
        // through the view.
        if (m_nMode == 0 && m_pView) SetClipboardRouting(FALSE);
        FreeSurface();
        StoreText();
    }
    return CTextFrameTool::OnOtherEvent(sender, event, data);
}

void CTextEditorTool::StoreText()
{
    // The engine holds the edited text, so without it there is nothing to store. This also makes a
    // call after FreeOutlines do nothing.
    if (!m_pEngine) return;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
    m_pDocument->GetStyleTable(&table.m_p);
    if (m_nMode == 0) {
        LONG id = -1;
        if (SUCCEEDED(m_pEngine->CreateTextData(&id)) && id != -1) {
            // Unchanged text adds no undo step. The style just created is then not needed, and its
            // reference is given back.
            if (SameAsBaseText(id)) {
                if (table) table->ReleaseStyle(id);
            } else {
                const DWORD slot = STYLEKIND_TEXT;
                // Called twice: without a buffer it returns the size needed, with one it fills the
                // record. The buffer is rounded up to DWORDs with one spare, so a size of 10 gets
                // 4 elements.
                const UINT size = stylePackApplyStyles(nullptr, 0, &id, &slot, 1);
                std::vector<DWORD> record((size + 3) / 4 + 1, 0);
                stylePackApplyStyles(record.data(), size, &id, &slot, 1);
                KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kEditTextStep));
                ApplyObjectChange(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()), FALSE);
                KmfUndoStopTracking(m_pDocument);
                // What was stored is what the next store compares with.
                ReleaseBaseText();
                // The reference on the new style passes to m_nBaseText, and ReleaseBaseText gives
                // it back later. A second store without further typing therefore finds no
                // difference.
                m_nBaseText = id;
            }
        }
        if (m_pView) m_pView->DrawDocument(nullptr);
    } else {
        // The previous style is released before a new one is made. If that fails, the creator gets
        // -1, meaning no text style.
        if (m_nTextStyle != -1 && table) table->ReleaseStyle(m_nTextStyle);
        m_nTextStyle = -1;
        LONG id = -1;
        if (SUCCEEDED(m_pEngine->CreateTextData(&id))) m_nTextStyle = id;
        if (m_pCreatorStyle) *m_pCreatorStyle = m_nTextStyle;
    }
}

void CTextEditorTool::TakeBaseText()
{
    ReleaseBaseText();
    LONG id = -1;
    if (m_pEngine && SUCCEEDED(m_pEngine->CreateTextData(&id))) m_nBaseText = id;
}

// Setting the id to -1 after the release keeps the reference from being given back twice, since
// FreeOutlines, TakeBaseText and StoreText all call this.
void CTextEditorTool::ReleaseBaseText()
{
    if (m_nBaseText == -1) return;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
    if (m_pDocument) m_pDocument->GetStyleTable(&table.m_p);
    if (table) table->ReleaseStyle(m_nBaseText);
    m_nBaseText = -1;
}

// Equal text may come back under another id, so the contents are compared when the ids differ. If
// anything needed for the comparison cannot be had, the answer is false and the text is stored
// rather than lost.
bool CTextEditorTool::SameAsBaseText(LONG textStyle)
{
    if (m_nBaseText == -1 || textStyle == -1) return false;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
    if (!m_pDocument || FAILED(m_pDocument->GetStyleTable(&table.m_p)) || !table) return false;
    if (m_nBaseText == textStyle) return true;
    // Both style objects are held until the comparison is over, as the data pointers read below
    // come from them.
    CInterfacePtr<IMorStyle, IID_IMorStyle> base, now;
    if (FAILED(table->GetStyle(m_nBaseText, reinterpret_cast<void**>(&base.m_p), IID_IMorStyle)) || !base) return false;
    if (FAILED(table->GetStyle(textStyle, reinterpret_cast<void**>(&now.m_p), IID_IMorStyle)) || !now) return false;
    void* a = nullptr;
    void* b = nullptr;
    if (FAILED(base->GetData(&a)) || FAILED(now->GetData(&b)) || !a || !b) return false;
    return SameText(table, static_cast<tagMORTEXTDATA*>(a), static_cast<tagMORTEXTDATA*>(b));
}
