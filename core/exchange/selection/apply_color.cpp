// KmfApplyColor: one apply-colour record to the selected objects, through
// the document's command processor, inside one tracking block.
#include "kmf/document/undo.h"
#include "kmf/exchange/apply_color.h"
#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/styles.h"

namespace {

// Holds one interface pointer and releases it when the scope ends, so each early return below
// gives back what was already obtained. Keep it uncopied: a copy would release the same pointer a
// second time.
template <class T>
struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

// The record's palette word is the palette's id in the document's tables.
DWORD PaletteId(IMorDocument* document, CKWPalette* palette)
{
    // 0 stands for no palette, and a failed lookup gives the same 0, so the colour is still
    // applied without its palette.
    if (!palette) return 0;
    Held<IMorStyleTable> styles;
    if (FAILED(document->GetStyleTable(&styles.p)) || !styles.p) return 0;
    Held<IMorStylePalettes> palettes;
    if (FAILED(styles.p->QueryInterface(IID_IMorStylePalettes, palettes.out())) || !palettes.p) return 0;
    return palettes.p->FindPaletteId(palette);
}

// Only the all-zero rectangle counts as empty; one with left and right both 5 does not.
bool Empty(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

} // namespace

HRESULT KmfApplyColor(IUnknown* document, const tagCOLORDATALITE* colour, DWORD flags)
{
    if (!document) return E_INVALIDARG;
    Held<IMorDocumentViews> views;
    Held<IMorDocument> doc;
    Held<IMorDataTransfer> transfer;
    if (FAILED(document->QueryInterface(IID_IMorDocumentViews, views.out())) || !views.p ||
        FAILED(document->QueryInterface(IID_IMorDocument, doc.out())) || !doc.p ||
        FAILED(document->QueryInterface(IID_IMorDataTransfer, transfer.out())) || !transfer.p)
        return E_FAIL;
    Held<IMorSelection> selection;
    const HRESULT selected = doc.p->GetSelection(&selection.p);
    if (FAILED(selected)) return selected;
    if (!selection.p) return E_FAIL;
    tagMORSELECTIONINFO* info = nullptr;
    // No selection info means there is nothing to colour, so the success code from GetSelection
    // goes back and the document stays untouched.
    if (selection.p->GetInfo(&info) != S_OK || !info) return selected;
    // The outer bounds: a pen's colour shows on the outline.
    RECT area = info->rcOuterBounds;

    void* context = nullptr;
    HRESULT hr = transfer.p->CreateContextToDocument(&context);
    if (FAILED(hr)) return hr;
    tagMORAPPLYCOLORRECORD record{};
    record.head.cbSize = sizeof record;
    record.head.dwKind = STYLEREC_APPLYCOLOR;
    record.head.nRecordId = -1;
    record.dwTarget = flags;
    // A null colour asks for removal: the flag is added to the caller's target bits and the colour
    // stays zeroed.
    if (colour)
        record.color = tagRECORDCOLOR{static_cast<INT>(colour->type), colour->value, PaletteId(doc.p, colour->palette)};
    else
        record.dwTarget |= APPLYCOLOR_REMOVE;

    // From here to FreeTransferContext there must be no return: the views, the tracking block and
    // the context are each closed below even when the transfer fails.
    views.p->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    KmfUndoStartTracking(transfer.p, nullptr);
    hr = transfer.p->TransferRecord(&record, CMDPROC_APPLY_TO_SELECTION, context);
    KmfUndoStopTracking(transfer.p);
    views.p->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    transfer.p->FreeTransferContext(context);

    // What the objects covered before and cover now (a wider pen grows them).
    if (selection.p->GetInfo(&info) == S_OK && info) {
        const RECT& now = info->rcOuterBounds;
        // An all-zero rectangle would pull the union to the origin, so it is replaced or skipped.
        // Otherwise left 10 before and 8 after gives 8, and right 50 and 52 gives 52.
        if (Empty(area)) {
            area = now;
        } else if (!Empty(now)) {
            area.left = now.left < area.left ? now.left : area.left;
            area.top = now.top < area.top ? now.top : area.top;
            area.right = now.right > area.right ? now.right : area.right;
            area.bottom = now.bottom > area.bottom ? now.bottom : area.bottom;
        }
        views.p->RedrawRect(info->nPage, &area, 0);
    }
    // The result is that of the transfer; the repaint does not change it.
    return hr;
}
