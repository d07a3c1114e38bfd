// The main tool's two text operations of the view command bar: a text put on
// the curve selected with it (the curve goes), and a text's transformations
// cleared (a straight baseline as wide as the text). Each redraws what it
// changed.
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/interface_ptr.h"
#include "ktools/main_tool.h"
#include "win/user.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kPlaceOnCurveItem = 36;
constexpr int kClearTransformationsItem = 37;
constexpr int kUndoPlaceOnCurve = 2307;
constexpr int kUndoClearTransformations = 2306;
// Text records: the frame's four corners from byte 36, the flags word at 68,
// the baseline's mega pack from 72.
constexpr size_t kTextCorners = 36;
constexpr size_t kTextFlags = 68;
constexpr size_t kTextPack = 72;
constexpr DWORD kTextOnPathBit = 0x80000000u;

using Bytes = std::vector<BYTE>;

// An object's record of a kind, or nothing.
Bytes RecordOf(IMorObject* object, DWORD kind)
{
    DWORD size = 0;
    if (FAILED(object->GetDataSize(kind, &size, FALSE)) || size < sizeof(tagMORTRANSPORTHEADER)) return {};
    Bytes bytes(size);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes.data());
    if (FAILED(object->GetData(kind, size, head, FALSE)) || head->cbSize > size) return {};
    return bytes;
}

LONG Word(const Bytes& b, size_t offset)
{
    LONG v = 0;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

void PutWord(Bytes& b, size_t offset, LONG v)
{
    std::memcpy(b.data() + offset, &v, sizeof v);
}

bool IsEmpty(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// An all-zero rectangle is replaced, not united.
void Unite(RECT* into, const RECT& with)
{
    if (IsEmpty(with)) return;
    if (IsEmpty(*into)) {
        *into = with;
        return;
    }
    UnionRect(into, into, &with);
}

CInterfacePtr<IMorObject, IID_IMorObject>* ObjectAt(IMorSelection* selection, void* position,
                                                    CInterfacePtr<IMorObject, IID_IMorObject>* out)
{
    CInterfacePtr<IUnknown, IID_IUnknown> item;
    if (!position || FAILED(selection->GetItemObject(position, &item.m_p)) || !item) return nullptr;
    if (FAILED(*out = item.m_p) || !*out) return nullptr;
    return out;
}

} // namespace

HRESULT CMainTool::OnViewCommand(IMorUIManager* ui, int group, int item)
{
    if (!m_pView || !ui) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUI;
    if (FAILED(m_pView->GetViewUIManager(&viewUI.m_p, TRUE)) || !viewUI || !ktools::SameObject(ui, viewUI)) return 1;
    int bar = -1;
    if (FAILED(viewUI->FindGroup(GUID_ViewCommandGroup, &bar)) || group != bar) return 1;
    if (item != kPlaceOnCurveItem && item != kClearTransformationsItem) return 1;
    const bool place = item == kPlaceOnCurveItem;
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(place ? kUndoPlaceOnCurve : kUndoClearTransformations));
    if (place)
        PlaceTextOnCurve();
    else
        ClearTextTransformations();
    KmfUndoStopTracking(m_pDocument);
    return 0;
}

void CMainTool::RedrawSelectionArea(const RECT& area, int page)
{
    if (!m_pView || IsEmpty(area)) return;
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    if (SUCCEEDED(views = m_pDocument) && views) views->RedrawRect(page, &area, 0);
}

HRESULT CMainTool::PlaceTextOnCurve()
{
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return 1;
    tagMORSELECTIONINFO* summary = nullptr;
    if (FAILED(selection->GetInfo(&summary)) || !IsTextOnCurveSelection(summary)) return 1;
    void* first = selection->GetFirst();
    void* last = selection->GetLastTop();
    CInterfacePtr<IMorObject, IID_IMorObject> firstObject, lastObject;
    if (!ObjectAt(selection, first, &firstObject) || !ObjectAt(selection, last, &lastObject)) return 1;
    const bool textFirst = firstObject->GetType() == OBJTYPE_TEXT;
    IMorObject* text = textFirst ? firstObject.m_p : lastObject.m_p;
    IMorObject* curve = textFirst ? lastObject.m_p : firstObject.m_p;
    tagOBJECTDATA curvePlace{};
    if (FAILED(selection->GetItemData(textFirst ? last : first, &curvePlace))) return 1;

    const Bytes path = RecordOf(curve, OBJREC_OUTLINE);
    if (path.empty()) return 1;
    RECT area = summary->rcBounds;
    const int page = summary->nPage;
    text->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(path.data()));
    Bytes record = RecordOf(text, OBJREC_TEXT);
    if (record.size() >= kTextFlags + 4) {
        const DWORD flags = static_cast<DWORD>(Word(record, kTextFlags));
        if (flags & kTextOnPathBit) {
            PutWord(record, kTextFlags, static_cast<LONG>(flags & ~kTextOnPathBit));
            text->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
        }
    }
    if (SUCCEEDED(selection->GetInfo(&summary)) && summary) Unite(&area, summary->rcBounds);
    m_pDocument->DeleteObjects(&curvePlace, 1);
    if (SUCCEEDED(selection->GetInfo(&summary)) && summary) Unite(&area, summary->rcBounds);
    RedrawSelectionArea(area, page);
    return 0;
}

HRESULT CMainTool::ClearTextTransformations()
{
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return 1;
    tagMORSELECTIONINFO* summary = nullptr;
    if (FAILED(selection->GetInfo(&summary)) || !IsSingleTextSelection(summary)) return 1;
    CInterfacePtr<IMorObject, IID_IMorObject> text;
    if (!ObjectAt(selection, selection->GetFirst(), &text)) return 1;
    const Bytes old = RecordOf(text, OBJREC_TEXT);
    if (old.size() < kTextPack) return 1;
    RECT area = summary->rcBounds;
    const int page = summary->nPage;

    const LONG width = Word(old, 28), height = Word(old, 32);
    const LONG x = Word(old, kTextCorners), y = Word(old, kTextCorners + 4);
    // One line of two points: (0, 0) and (width, 0).
    constexpr DWORD kPackSize = sizeof(tagMEGAPACK) + sizeof(tagMEGAPACKLINE) + 2 * sizeof(POINT) + 2 * sizeof(INT);
    Bytes record(kPackSize - sizeof(tagMEGAPACK) + 88, 0);
    const LONG head[9] = {static_cast<LONG>(record.size()), OBJREC_TEXT, 0, 0, 0, 0, -1, width, height};
    for (size_t i = 0; i < 9; ++i) PutWord(record, 4 * i, head[i]);
    const LONG corners[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    for (size_t i = 0; i < 8; ++i) PutWord(record, kTextCorners + 4 * i, corners[i]);
    PutWord(record, kTextFlags, Word(old, kTextFlags));
    const size_t lines = kTextPack + sizeof(tagMEGAPACK);
    const size_t points = lines + sizeof(tagMEGAPACKLINE);
    const size_t types = points + 2 * sizeof(POINT);
    const LONG pack[4] = {static_cast<LONG>(kPackSize), 0, sizeof(tagMEGAPACK), 1};
    for (size_t i = 0; i < 4; ++i) PutWord(record, kTextPack + 4 * i, pack[i]);
    const LONG line[4] = {static_cast<LONG>(points - kTextPack), static_cast<LONG>(types - kTextPack), 2, 0};
    for (size_t i = 0; i < 4; ++i) PutWord(record, lines + 4 * i, line[i]);
    const LONG baseline[4] = {0, 0, width, 0};
    for (size_t i = 0; i < 4; ++i) PutWord(record, points + 4 * i, baseline[i]);
    PutWord(record, types, 1);
    PutWord(record, types + 4, 100);

    text->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    if (SUCCEEDED(selection->GetInfo(&summary)) && summary) Unite(&area, summary->rcBounds);
    RedrawSelectionArea(area, page);
    return 0;
}
