// Rasterize: the selected objects rendered once at the chosen resolution,
// converted, and put in as one bitmap object, all in one undo step (see
// bitmap_commands.h).
#include "bitmap_commands.h"
#include "exe_doc.h"
#include "exe_view.h"

#include "kbl32c.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/color.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_transport.h"
#include "win/user.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kdraw {

namespace {

constexpr UINT kStrConversionError = 2125, kStrRasterizing = 2126, kStrUndoRasterize = 2239;
// The renderer's walk option for the selected objects alone: what lies
// under or between them in their area stays out of the bitmap.
constexpr DWORD kRenderSelectedOnly = 0x1;
// Larger images are refused before anything is allocated.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// The slot is built on first use, so a dialog can be installed at any time, even from another
// static initialiser.
RasterizeDialog& rasterDialogSlot()
{
    static RasterizeDialog dialog;
    return dialog;
}

// Returns null for a null object or a failed query. A pointer that is returned holds a reference,
// which the caller gives back with rasterRelease.
template <class T>
T* rasterQuery(IUnknown* unknown, REFIID iid)
{
    void* p = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

// Clears the caller's pointer too, so releasing it a second time does nothing.
template <class T>
void rasterRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

void conversionError(CWnd* owner)
{
    CString text, caption;
    text.LoadString(kStrConversionError);
    caption.LoadString(100);
    ::MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, text.str().c_str(), caption.str().c_str(), MB_ICONWARNING);
}

} // namespace

void SetRasterizeDialog(RasterizeDialog dialog)
{
    rasterDialogSlot() = std::move(dialog);
}

bool HasRasterizeDialog()
{
    return bool(rasterDialogSlot());
}

} // namespace kdraw

// Runs on each update of the command, so the references taken here are released again before it
// returns. The command needs both an installed dialog and at least one selected object.
void CExeView::OnUpdateRasterize(CCmdUI* ui)
{
    CExeDoc* doc = GetDocument();
    IMorDocument* core = doc ? kdraw::rasterQuery<IMorDocument>(doc->CoreDocument(), IID_IMorDocument) : nullptr;
    IMorSelection* selection = nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    if (core) core->GetSelection(&selection);
    const bool selected = selection && selection->GetInfo(&info) == S_OK && info && info->nCount > 0;
    ui->Enable(kdraw::HasRasterizeDialog() && selected);
    kdraw::rasterRelease(selection);
    kdraw::rasterRelease(core);
}

// Every exit goes through cleanUp, directly or by fail. Leaving early for want of a selection or
// on a cancelled dialog is silent; fail adds the error message. Handles that have been passed on
// or freed must be set to 0 so that cleanUp leaves them alone.
void CExeView::OnRasterize()
{
    using namespace kdraw;
    // 1.
    CExeDoc* doc = GetDocument();
    IUnknown* unknown = doc ? doc->CoreDocument() : nullptr;
    IMorDocument* core = rasterQuery<IMorDocument>(unknown, IID_IMorDocument);
    IMorDataTransfer* transfer = rasterQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer);
    IMorDocumentViews* views = rasterQuery<IMorDocumentViews>(unknown, IID_IMorDocumentViews);
    IMorSelection* selection = nullptr;
    IMorVirtualLayers* layers = nullptr;
    short image = 0, mask = 0;
    void* originals = nullptr;
    auto cleanUp = [&] {
        // The list is freed through the selection, so this has to come before the selection is
        // released.
        if (originals) selection->FreeObjectList(originals);
        if (mask) KBLDeleteImage(mask);
        if (image) KBLDeleteImage(image);
        rasterRelease(layers);
        rasterRelease(selection);
        rasterRelease(views);
        rasterRelease(transfer);
        rasterRelease(core);
    };
    auto fail = [&] {
        cleanUp();
        conversionError(this);
    };
    tagMORSELECTIONINFO* info = nullptr;
    if (!core || !transfer || FAILED(core->GetSelection(&selection)) || !selection ||
        FAILED(core->GetVirtualLayers(&layers)) || !layers || selection->GetInfo(&info) != S_OK || !info ||
        info->nCount <= 0) {
        cleanUp();
        return;
    }
    // 2.-3.
    RasterizeSettings s;
    const RasterizeDialog& dialog = rasterDialogSlot();
    // An empty slot is treated like a cancelled dialog.
    if (!dialog || dialog(this, &s) != IDOK) {
        cleanUp();
        return;
    }
    const int64_t dpi = s.resolution == 0 ? 75 : s.resolution == 1 ? 150 : s.userResolution;
    static const int kDepths[] = {24, 8, 4, 1};
    // An index outside the table falls back to 24 bits, which skips the conversion further down.
    const int depth = kDepths[s.depth >= 0 && s.depth <= 3 ? s.depth : 0];
    // Separations 0 to 3 become modes 2 to 5; without separations, or with a number out of range,
    // the mode is 1.
    const DWORD colourMode = s.separations && s.separation >= 0 && s.separation <= 3 ? DWORD(2 + s.separation) : 1;
    // Settings 0 to 5 become 1 to 6, and anything else becomes 4.
    const DWORD quality = DWORD(s.quality >= 0 && s.quality <= 5 ? s.quality + 1 : 4);
    tagDEVICETYPE device{DEVKIND_BITMAP, colourMode, quality, quality == REDRAW_ANTIALIAS ? 0x20004u : 0u};
    const int page = int(info->nPage);
    // 4. The exact bounds of the shapes, as the filter and the object frames measure.
    RECT area{}, b1{}, b2{};
    // A rectangle of four zeros counts as having no bounds, and the command ends without a
    // message.
    if (FAILED(core->GetPageObjectsBounds(page, WALK_SELECTED_ONLY, &b2, &b1, &area)) ||
        (!area.left && !area.top && !area.right && !area.bottom)) {
        cleanUp();
        return;
    }
    // 5. In 64 bits: a metre at a few thousand dots per inch overflows 32.
    const int64_t w = std::llabs(int64_t(area.right) - area.left) * dpi / 25400;
    // There are 25400 units to the inch, so a unit is a thousandth of a millimetre. A height of
    // 100000 units at 150 dpi gives 590 after rounding down, and the image gets 591 rows.
    const int64_t h = std::llabs(int64_t(area.bottom) - area.top) * dpi / 25400;
    // The limit is 268435456 pixels, so 16384 by 16384 just passes. A user resolution of zero or
    // less is refused here as well.
    if (dpi <= 0 || (w + 1) * (h + 1) > kMaxPixels) {
        fail();
        return;
    }
    image = KBLCreateImage(int(w + 1), int(h + 1), 24);
    if (!image) {
        fail();
        return;
    }
    // Starts from white, since the renderer is given a paper colour only when background is 0.
    std::memset(KBLGetBits(image), 255, size_t(KBLGetScanBytes(image)) * size_t(h + 1));
    // The mask is created only for background 1, and a failure here still frees the image through
    // fail.
    if (s.background == 1 && !(mask = KBLCreateImage(int(w + 1), int(h + 1), 1))) {
        fail();
        return;
    }
    // 6.
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = kDocumentSettingsSize;
    // White paper is the fallback for when the layers give no settings.
    tagCOLORDATALITE paper{DWORD(settings.paper.nType), 0xFFFFFF, nullptr};
    if (SUCCEEDED(layers->GetSettings(&settings)))
        paper = {DWORD(settings.paper.nType), settings.paper.crValue, nullptr};
    RECT pixels{0, 0, LONG(w), LONG(h)};
    CString progress;
    progress.LoadString(kStrRasterizing);
    if (FAILED(core->RenderToBitmaps(KBLGetBitmap(image), mask ? KBLGetBitmap(mask) : nullptr, &pixels, page, &area,
                                     nullptr, nullptr, &device, 0, kRenderSelectedOnly,
                                     s.background == 0 ? &paper : nullptr, 0, TRUE))) {
        fail();
        return;
    }
    // 7.
    if (depth != 24) {
        const short converted =
            KBLColorConvert(image, depth, s.dithering, s.palette == 1 ? KBL_PALETTE_ADAPTIVE : 0, s.grey, 0, nullptr);
        // Until this check has passed, image still holds the unconverted bitmap, so fail can free
        // it.
        if (!converted) {
            fail();
            return;
        }
        KBLDeleteImage(image);
        image = converted;
    }
    // 8. The renderer draws the covered pixels white: inverted, they are the
    // image's opaque part.
    if (mask) {
        KBLInvert(mask);
        // On success the mask belongs to the image and the handle is dropped; otherwise cleanUp
        // deletes it.
        if (KBLSetImageTransparentEx(image, mask)) mask = 0;
    }
    // The originals are kept aside to go once the bitmap is in.
    if (!s.keepOriginals) {
        if (FAILED(selection->CreateObjectList(nullptr, &originals)) || !originals) {
            fail();
            return;
        }
        // Taken before the new bitmap goes in, while the selection still consists of the
        // originals.
        selection->GetObjectList(originals, TRUE);
    }
    // 9.-15. One undo step; any failure in it takes the step back whole.
    KmfUndoStartTracking(unknown, MAKEINTRESOURCEA(kStrUndoRasterize));
    bool applied = false;
    void* context = nullptr;
    if (SUCCEEDED(transfer->CreateContextToDocument(&context)) && context) {
        int layer = 0;
        layers->GetActiveLayer(&layer);
        // The first element is the record's size in bytes: nine LONGs make 36, and the nineteen of
        // the bitmap record below make 76.
        LONG target[9] = {36, 1, 0, 0, 0, 0, -1, page, layer};
        transfer->TransferRecord(target, 0, context);
        LONG style = -1;
        if (SUCCEEDED(styleTransportBitmap(&style, transfer, context, 0, image)) && style != -1) {
            // The object record refers to the bitmap by its style number, so the image is no
            // longer needed; zeroing it prevents a second delete in cleanUp.
            KBLDeleteImage(image);
            image = 0;
            LONG record[19] = {76, 55, 0, 1, 68, 72, -1, area.right - area.left, area.bottom - area.top};
            const POINT corners[4] = {
                {area.left, area.top}, {area.right, area.top}, {area.right, area.bottom}, {area.left, area.bottom}};
            // Four points fill elements 9 to 16. Elements 17 and 18 follow at byte offsets 68 and
            // 72, the same numbers the record holds in its fifth and sixth elements, so they must
            // change together.
            std::memcpy(&record[9], corners, sizeof corners);
            record[17] = style;
            record[18] = STYLEKIND_BITMAP;
            applied = SUCCEEDED(transfer->TransferRecord(record, 6, context));
        }
        transfer->FreeTransferContext(context);
    }
    if (applied && originals) {
        void* made = nullptr;
        // Keeps the selection as it stands after the transfer, because deleting the originals
        // means selecting them instead; it is restored afterwards.
        if (SUCCEEDED(selection->CreateObjectList(nullptr, &made)) && made) selection->GetObjectList(made, TRUE);
        selection->SelectObjectList(originals, TRUE);
        // A failed delete counts as failure of the whole step, so the new bitmap is taken back
        // too.
        applied = SUCCEEDED(selection->DeleteObjects());
        if (made) {
            selection->SelectObjectList(made, TRUE);
            selection->FreeObjectList(made);
        }
    }
    // Tracking is closed before the result is checked, so that Undo below works on a finished
    // step.
    KmfUndoStopTracking(unknown);
    if (!applied) {
        IMorUndoManager* undo = nullptr;
        if (SUCCEEDED(core->GetUndoManager(&undo)) && undo) {
            undo->Undo();
            undo->Flush(1);
            undo->Release();
        }
        fail();
        return;
    }
    // 16.
    if (views) views->RedrawRect(page, &area, 0);
    cleanUp();
}
