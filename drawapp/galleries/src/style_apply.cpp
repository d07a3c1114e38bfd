// Applying a style to the selection of a document.
#include "galleries/style_apply.h"

#include "galleries/style_values.h"

#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/text/style_transport.h"

#include <algorithm>
#include <functional>

namespace {

using StyleSend = std::function<LONG(IUnknown* target, void* context)>;

// Only a rectangle with four zero sides counts; a zero-size one elsewhere, such as 5,5,5,5, does
// not.
bool emptyRect(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Writes one style into a transfer context through send, then applies it to the selection in the
// given slot. Returns 0 when the document, one of its interfaces, the selection or the context
// can't be had, and 1 otherwise, even when the selection gives no info and nothing is applied.
int applyToSelection(IUnknown* document, DWORD slot, const StyleSend& send)
{
    if (!document) return 0;
    IMorDocument* doc = nullptr;
    IMorDataTransfer* transfer = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorSelection* selection = nullptr;
    // Each exit after this point calls this; the null checks let it run when only some of the
    // interfaces were obtained.
    const auto releaseAll = [&] {
        if (selection) selection->Release();
        if (views) views->Release();
        if (transfer) transfer->Release();
        if (doc) doc->Release();
    };
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc ||
        FAILED(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) || !transfer ||
        FAILED(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) || !views ||
        FAILED(doc->GetSelection(&selection)) || !selection) {
        releaseAll();
        return 0;
    }
    // An edit in progress ends before anything changes.
    doc->CommitToolEdits();
    tagMORSELECTIONINFO* info = nullptr;
    if (selection->GetInfo(&info) != S_OK || !info) {
        releaseAll();
        return 1;
    }
    // The bounds with the outlines: a thicker pen covers more than the shapes.
    RECT area = info->rcOuterBounds;
    void* context = nullptr;
    if (FAILED(transfer->CreateContextToDocument(&context)) || !context) {
        releaseAll();
        return 0;
    }
    const LONG id = send(transfer, context);
    // Paired with the restore below; an early return between the two would leave the views without
    // it.
    views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    styleTransportApplyStyles(nullptr, transfer, context, CMDPROC_APPLY_TO_SELECTION, &id, &slot, 1);
    views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    // Freed through transfer, so this comes before releaseAll.
    transfer->FreeTransferContext(context);
    // The selection's info is kept current while its objects change.
    const RECT now = info->rcOuterBounds;
    // A union with an all-zero rectangle would stretch to the origin: with new bounds
    // 100,100,200,200 it would redraw 0,0,200,200.
    if (emptyRect(area)) {
        area = now;
    } else {
        // The union covers old and new outlines. If a thinner pen moves left from 90 to 98 and
        // right from 210 to 202, 90 to 210 is still redrawn, which clears the old edge.
        area.left = std::min(area.left, now.left);
        area.top = std::min(area.top, now.top);
        area.right = std::max(area.right, now.right);
        area.bottom = std::max(area.bottom, now.bottom);
    }
    views->RedrawRect(info->nPage, &area, 0);
    releaseAll();
    return 1;
}

} // namespace

int ApplyFillToSelection(IUnknown* document, const CFillValue* fill)
{
    if (!fill) return 0;
    // Capturing the raw pointer works because send is called before applyToSelection returns.
    return applyToSelection(document, STYLESLOT_FILL, [fill](IUnknown* target, void* context) {
        LONG id = -1;
        fill->CreateStyleTransport(target, context, 0, &id, STYLEREC_FILL);
        return id;
    });
}

int ApplyTransparencyToSelection(IUnknown* document, const CFillValue* fill)
{
    if (!fill) return 0;
    // Takes the same value type as the fill; the slot and the record kind make it a transparency.
    return applyToSelection(document, STYLESLOT_TRANSPARENCY, [fill](IUnknown* target, void* context) {
        LONG id = -1;
        fill->CreateStyleTransport(target, context, 0, &id, STYLEREC_TRANSPARENCY);
        return id;
    });
}

int ApplyPenToSelection(IUnknown* document, const CLineValue* pen)
{
    if (!pen) return 0;
    return applyToSelection(document, STYLESLOT_PEN, [pen](IUnknown* target, void* context) {
        // Stays -1 if the transport sets no id.
        LONG id = -1;
        pen->CreateStyleTransport(target, context, 0, &id);
        return id;
    });
}

int ApplyShadowToSelection(IUnknown* document, const CShadowValue* shadow)
{
    if (!shadow) return 0;
    // The slot must match the kind of record the lambda writes.
    return applyToSelection(document, STYLESLOT_SHADOW, [shadow](IUnknown* target, void* context) {
        LONG id = -1;
        shadow->CreateStyleTransport(target, context, 0, &id);
        return id;
    });
}
