// The text frame tool base.
#include "kedit/text_frame_tool.h"

#include "kmf/document/text_frame.h"
#include "kmf/document/undo.h"
#include "kmf/exchange/data_object.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/text/style_transport.h"
#include "win/gdi.h"

#include <cmath>
#include <cstring>

namespace {

// The record's fixed fields end where the path pack starts: frame width and height at byte 28,
// four corner points at 36 and the flags at 68, so 68 + 4 = 72.
constexpr DWORD kTextPathOffset = 72;
constexpr unsigned kShapeTextStep = 2285;

// A pack opened as a poly-polyline in place.
template <class F>
void WithLines(tagMEGAPACK* pack, F&& use)
{
    // A null pack or one that does not open skips the callback without a word, so callers set
    // their results beforehand.
    if (!pack) return;
    CMegaPackView view(pack);
    if (view.ok()) use(view.get());
}

// A copy of a pack mapped to view pixels and drawn with the DC's pen.
void DrawPackInView(HDC dc, IMorMapper* mapper, const tagMEGAPACK* pack)
{
    if (!pack) return;
    // Mapping overwrites the points, so it runs on a copy and the stored outline stays in document
    // units for the next draw.
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    WithLines(copy, [&](tagMEGAPPLINE* lines) {
        if (mapper) mapper->MapMegalineInPlace(lines, nullptr, nullptr, 0);
        MegaPPLineToHDC(dc, lines, 0, 0);
    });
    if (copy) mpplMegaPackFree(copy);
}

POINT FirstPoint(const tagMEGAPACK* pack, int index)
{
    // Stays at 0,0 when the pack is null, does not open, or has no point of that index. The
    // callback only reads, which makes the const_cast harmless.
    POINT p{};
    WithLines(const_cast<tagMEGAPACK*>(pack), [&](tagMEGAPPLINE* lines) {
        if (lines->nLines > 0 && lines->lpLines[0].nPoints > index) p = lines->lpLines[0].lpPoints[index];
    });
    return p;
}

} // namespace

// Mode 0 edits the text record of an existing object. Mode 1 works on a record built from the
// creator's placement.
CTextFrameTool::CTextFrameTool() : m_nMode(0) {}

// The two pointers are kept and written through later, the style in OnInit and both on the removal
// event, so what they point at must live until then.
CTextFrameTool::CTextFrameTool(int* creatorFlag, const tagTEXTPLACEMENT& placement, LONG* creatorStyle)
    : m_nMode(1), m_pCreatorStyle(creatorStyle), m_creatorPlacement(placement), m_pCreatorFlag(creatorFlag)
{
    m_dwFlags &= ~TOOLF_SELF_REMOVING;
}

CTextFrameTool::~CTextFrameTool()
{
    // A tool the host let go without its removal event still gives back
    // what it holds.
    FreeTextData();
    // FreeOutlines keeps the style id in mode 1, so the reference can still be given back here.
    // After a removal event the id is already -1 and nothing is released twice.
    if (m_nMode == 1 && m_nTextStyle != -1 && m_pDocument) {
        CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
        if (SUCCEEDED(m_pDocument->GetStyleTable(&table.m_p)) && table) table->ReleaseStyle(m_nTextStyle);
        m_nTextStyle = -1;
    }
}

tagMORTRANSPORTHEADER* CTextFrameTool::Text()
{
    // Points into the vector, so it goes stale as soon as the buffer is swapped, assigned or
    // cleared. Ask again after such a step.
    return m_text.empty() ? nullptr : reinterpret_cast<tagMORTRANSPORTHEADER*>(m_text.data());
}

const tagMORTRANSPORTHEADER* CTextFrameTool::TextRecord() const
{
    return m_text.empty() ? nullptr : reinterpret_cast<const tagMORTRANSPORTHEADER*>(m_text.data());
}

HRESULT CTextFrameTool::OnInit(HWND mainWindow)
{
    HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    if (m_nMode == 1) {
        if (!m_pCreatorStyle) return E_INVALIDARG;
        // A creator without a style gets a new one and sees its id through the pointer; an
        // existing style gets one more reference. Removal later releases the style once in either
        // case.
        if (*m_pCreatorStyle == -1) {
            *m_pCreatorStyle = NewEmptyTextStyle();
        } else {
            CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
            if (SUCCEEDED(m_pDocument->GetStyleTable(&table.m_p)) && table) table->AddRefStyle(*m_pCreatorStyle);
        }
        if (*m_pCreatorStyle == -1) return E_OUTOFMEMORY;
        m_nTextStyle = *m_pCreatorStyle;
    }
    hr = OnObjectChanged(FALSE);
    return FAILED(hr) ? hr : 0;
}

void CTextFrameTool::FreeOutlines()
{
    if (m_pBaseline) mpplMegaPackFree(m_pBaseline);
    if (m_pTopLine) mpplMegaPackFree(m_pTopLine);
    m_pBaseline = m_pTopLine = nullptr;
    m_bOverflow1 = m_bOverflow2 = FALSE;
    // In mode 0 the id is only looked up in the record and can be found again. In mode 1 it stands
    // for a reference this tool must release, so it has to survive.
    if (m_nMode == 0) m_nTextStyle = -1;
}

void CTextFrameTool::FreeTextData()
{
    // The references are listed inside the record, so they are released before the buffer is
    // cleared, and only if adding them succeeded.
    if (m_nMode == 0 && m_bHoldsStyleRefs && !m_text.empty() && m_pDocument)
        KmfDataPackReleaseStyleRef(Text(), m_pDocument);
    m_bHoldsStyleRefs = FALSE;
    m_text.clear();
    FreeOutlines();
}

HRESULT CTextFrameTool::OnObjectChanged(BOOL redrawMarks)
{
    // Hiding comes before the data is freed, because the marks are XOR drawn and can be erased
    // only with the same outlines.
    if (redrawMarks) HideToolMarks();
    FreeTextData();
    HRESULT hr = S_OK;
    if (m_nMode == 0) {
        DWORD size = 0;
        hr = m_pObject ? m_pObject->GetDataSize(OBJREC_TEXT, &size, FALSE) : E_UNEXPECTED;
        // A record shorter than 72 bytes lacks some of the fixed fields read later. The path
        // behind them is checked in PrepareLayout.
        if (SUCCEEDED(hr) && size < kTextPathOffset) hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            // Whole DWORDs keep the record aligned, rounded up: 73 bytes give (73 + 3) / 4 = 19
            // DWORDs, or 76 bytes.
            std::vector<DWORD> buffer((size + 3) / 4, 0);
            hr = m_pObject->GetData(OBJREC_TEXT, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data()), FALSE);
            if (SUCCEEDED(hr)) {
                // The buffer is taken over only after a full read, so a failed read leaves the
                // tool without text rather than with half a record.
                m_text.swap(buffer);
                m_bHoldsStyleRefs = SUCCEEDED(KmfDataPackAddStyleRef(Text(), m_pDocument));
            }
        }
    } else {
        // A record of the cell's placement: a straight path of the frame's width.
        const tagTEXTPLACEMENT& p = m_creatorPlacement;
        const int packSize = mpplMegaPackCalcSize(1, 2);
        const DWORD size = kTextPathOffset + static_cast<DWORD>(packSize);
        // Zero filling leaves the record with no style references. In this mode the style comes
        // from the creator's pointer instead.
        m_text.assign((size + 3) / 4, 0);
        auto* head = Text();
        head->cbSize = size;
        head->dwKind = OBJREC_TEXT;
        head->nRecordId = -1;
        auto* bytes = reinterpret_cast<BYTE*>(m_text.data());
        auto* frame = reinterpret_cast<LONG*>(bytes + 28);
        // Length of the base line whatever its direction: a base vector of 300,400 gives a width
        // of 500. The slope is held by the corners, so the path below runs flat from 0,0 to 500,0.
        const LONG width =
            static_cast<LONG>(std::hypot(double(p.ptBaseEnd.x) - p.ptOrigin.x, double(p.ptBaseEnd.y) - p.ptOrigin.y));
        const LONG height = static_cast<LONG>(
            std::hypot(double(p.ptHeightEnd.x) - p.ptOrigin.x, double(p.ptHeightEnd.y) - p.ptOrigin.y));
        frame[0] = width;
        frame[1] = height;
        auto* corners = reinterpret_cast<POINT*>(bytes + 36);
        corners[0] = p.ptOrigin;
        corners[1] = p.ptBaseEnd;
        // The corner opposite the origin completes the parallelogram. With origin 0,0, base end
        // 100,0 and height end 0,50 it is 100,50.
        corners[2] =
            POINT{p.ptHeightEnd.x + p.ptBaseEnd.x - p.ptOrigin.x, p.ptHeightEnd.y + p.ptBaseEnd.y - p.ptOrigin.y};
        corners[3] = p.ptHeightEnd;
        *reinterpret_cast<DWORD*>(bytes + 68) = p.dwFlags;
        auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + kTextPathOffset);
        mpplMegaPackInit(pack, 1, 2);
        mpplMegaPackAlloc_AssignPline(pack, 0, 2);
        POINT* points = mpplMegaPackLinePoints(pack, 0);
        INT* types = mpplMegaPackLineTypes(pack, 0);
        points[0] = POINT{0, 0};
        points[1] = POINT{width, 0};
        types[0] = MPT_LINE;
        types[1] = MPT_END;
        mpplMegaPackLine(pack, 0)->bClosed = 0;
    }
    if (SUCCEEDED(hr)) {
        // The marks are hidden and shown by this method, so the layout is told not to redraw them.
        hr = PrepareLayout(FALSE);
        if (SUCCEEDED(hr)) hr = UpdateCommandBar();
    }
    if (redrawMarks) ShowToolMarks();
    return hr;
}

HRESULT CTextFrameTool::PrepareLayout(BOOL redraw)
{
    if (m_text.empty()) return E_FAIL;
    if (redraw) HideToolMarks();
    FreeOutlines();
    HRESULT hr = S_OK;
    auto* bytes = reinterpret_cast<BYTE*>(m_text.data());
    const tagMORTRANSPORTHEADER* head = Text();
    const auto* path = reinterpret_cast<const tagMEGAPACK*>(bytes + kTextPathOffset);
    // The size test must come first: with a smaller cbSize the unsigned subtraction in the block
    // check would wrap to a huge length.
    if (head->cbSize < kTextPathOffset + sizeof(tagMEGAPACK) ||
        !mpplMegaPackValidateBlock(path, head->cbSize - kTextPathOffset))
        hr = E_FAIL;
    if (SUCCEEDED(hr) && !(m_pBaseline = mpplMegaPackDuplicate(path))) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        textPreparePlacement(&m_placement, head);
        tagTRANSFORMMATRIX2D frame{};
        textPrepareFrameMatrix(&m_placement, &frame, nullptr, nullptr, nullptr);
        // The record holds the path in the frame's own space; from here on the baseline is in
        // document units.
        WithLines(m_pBaseline, [&](tagMEGAPPLINE* lines) { mtTransformMegalineInplace(lines, &frame); });
        if (!(m_pTopLine = mpplMegaPackDuplicate(m_pBaseline))) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        tagTRANSFORMMATRIX2D up{};
        // The top line is the baseline shifted by the height vector. Origin 10,10 and height end
        // 10,60 shift it by 0,50.
        mtMakeOffsetMatrix(&up, nullptr, m_placement.ptHeightEnd.x - m_placement.ptOrigin.x,
                           m_placement.ptHeightEnd.y - m_placement.ptOrigin.y);
        WithLines(m_pTopLine, [&](tagMEGAPPLINE* lines) { mtTransformMegalineInplace(lines, &up); });
        if (m_nMode == 0) {
            m_nTextStyle = -1;
            const LONG* ids = reinterpret_cast<const LONG*>(bytes + head->dwRefIds);
            const DWORD* kinds = reinterpret_cast<const DWORD*>(bytes + head->dwRefSlots);
            // The first text style in the reference list wins. Without one the id stays -1 and the
            // layout fails below.
            for (DWORD i = 0; head->nRefs && i < head->nRefs && m_nTextStyle == -1; ++i)
                if (kinds[i] == STYLEKIND_TEXT) m_nTextStyle = ids[i];
        } else if (m_pCreatorStyle) {
            m_nTextStyle = *m_pCreatorStyle;
        }
        if (m_nTextStyle == -1) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        IMorTextEngine* engine = nullptr;
        hr = KmfCreateTextEngine(&engine);
        if (SUCCEEDED(hr) && engine) {
            engine->SetDocument(m_pDocument);
            tagTEXTPLACEMENT measure = m_placement;
            // The layout runs only to learn whether the text overflows. The flag is set on a copy,
            // so m_placement keeps the record's flags for later use.
            measure.dwFlags |= TEXTPLACE_MEASURE_ONLY;
            hr = engine->LayoutTextData(&measure, m_nTextStyle, nullptr, GUID_NULL);
            DWORD overflow = 0;
            tagTEXTLAYOUTINFO info{};
            info.cbSize = sizeof info;
            // If the engine gives no information, both overflow flags keep the FALSE that
            // FreeOutlines set.
            if (SUCCEEDED(engine->GetLayoutInfo(&overflow, &info))) {
                m_bOverflow1 = (overflow & TEXTOVERFLOW_TOP) ? TRUE : FALSE;
                m_bOverflow2 = (overflow & TEXTOVERFLOW_BOTTOM) ? TRUE : FALSE;
            }
            engine->Release();
        }
    }
    if (redraw) ShowToolMarks();
    return FAILED(hr) ? hr : 0;
}

HRESULT CTextFrameTool::UpdateCommandBar()
{
    return 0;
}

HRESULT CTextFrameTool::ApplyTextData(BOOL keepStyles)
{
    tagMORTRANSPORTHEADER* head = Text();
    if (!head) return E_FAIL;
    const DWORD refs = head->nRefs, ids = head->dwRefIds, slots = head->dwRefSlots;
    // Without keepStyles the record is applied with an empty reference list. The saved values
    // return afterwards, because PrepareLayout looks up the text style through them.
    if (!keepStyles) head->nRefs = head->dwRefIds = head->dwRefSlots = 0;
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kShapeTextStep));
    ApplyObjectChange(head, TRUE);
    KmfUndoStopTracking(m_pDocument);
    // Fetched again since the buffer behind the old pointer can be replaced or emptied when the
    // object's change is reported.
    head = Text();
    if (head) {
        head->nRefs = refs;
        head->dwRefIds = ids;
        head->dwRefSlots = slots;
    }
    return PrepareLayout(TRUE);
}

void CTextFrameTool::DrawFrameLines(HDC dc, IMorMapper* mapper)
{
    // A COLORREF is laid out as 0x00BBGGRR, so this value is blue and the next is red. Width 0
    // gives a one pixel pen at any mapping.
    HPEN blue = CreatePen(PS_SOLID, 0, 0x00FF0000);
    HPEN red = CreatePen(PS_SOLID, 0, 0x000000FF);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The null pen is selected just to get hold of the DC's own pen, which is put back at the end.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, m_bOverflow1 ? red : blue);
    DrawPackInView(dc, mapper, m_pBaseline);
    SelectObject(dc, m_bOverflow2 ? red : blue);
    DrawPackInView(dc, mapper, m_pTopLine);
    // The creator's path has exactly two points, so index 0 and 1 are its ends and the two sides
    // can be drawn between the outlines.
    if (m_nMode == 1 && m_pBaseline && m_pTopLine) {
        SelectObject(dc, blue);
        for (int i = 0; i < 2; ++i) {
            POINT a = FirstPoint(m_pBaseline, i), b = FirstPoint(m_pTopLine, i);
            if (mapper) {
                mapper->MapPoints(&a, &a, 1, nullptr, nullptr, 0);
                mapper->MapPoints(&b, &b, 1, nullptr, nullptr, 0);
            }
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
        }
    }
    // The DC's own objects go back first, as a pen must not be deleted while it is selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (blue) DeleteObject(blue);
    if (red) DeleteObject(red);
}

void CTextFrameTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || m_text.empty() || !ShowsEditedPage(view)) return;
    // XOR drawing means that a second pass with unchanged outlines erases the first, which is how
    // the marks are hidden.
    ktools::CXorScope mix(dc);
    DrawFrameLines(dc, mapper);
}

HRESULT CTextFrameTool::OnOtherEvent(IMorTool* sender, int event, void* data)
{
    if (event == TOOLEV_REMOVED) {
        FreeTextData();
        if (m_nMode == 1 && m_nTextStyle != -1) {
            CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
            if (SUCCEEDED(m_pDocument->GetStyleTable(&table.m_p)) && table) table->ReleaseStyle(m_nTextStyle);
            // Cleared so that the destructor does not release the style again. The creator's
            // variable is reset too, since its id is no longer held here.
            m_nTextStyle = -1;
            if (m_pCreatorStyle) *m_pCreatorStyle = -1;
        }
        if (m_pCreatorFlag) *m_pCreatorFlag = 0;
    }
    return CEditToolBase::OnOtherEvent(sender, event, data);
}
