// The plug-in filter commands of the view: the chosen filter runs over the
// one selected bitmap, limited to the other selected objects' shapes when
// there are any, and the result replaces the bitmap's style in one undo
// step (see bitmap_commands.h).
#include "bitmap_commands.h"
#include "exe_doc.h"
#include "exe_view.h"

#include "dialogs/select_color_dlg.h"
#include "kbl32c.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/progress.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/objects.h"
#include "kmf/render/page.h"
#include "kmf/runtime/progress.h"
#include "kmf/text/style_transport.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr UINT kStrFilterLoadError = 1896, kStrFilterRunError = 1897, kStrProcessingBitmap = 2121;
constexpr UINT kStrUndoBitmapFilter = 2216;

// The cast from void* is unchecked, so iid must be the id of T itself. A non-null result carries a
// reference that the caller has to release.
template <class T>
T* queryOf(IUnknown* unknown, REFIID iid)
{
    void* p = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

// Takes the pointer by reference and clears it, so releasing an unset or already released pointer
// does nothing.
template <class T>
void release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// Exactly one selected bitmap that is not a group's member.
bool oneBitmapSelected(IMorSelection* selection)
{
    tagMORSELECTIONINFO* info = nullptr;
    if (!selection || selection->GetInfo(&info) != S_OK || !info) return false;
    // With three bitmaps counted and two of them in groups, 3 - 2 = 1 passes. Objects of other
    // types are not looked at, which is what lets shapes be selected along with the bitmap to
    // limit the filter.
    return info->nTypeCounts[OBJTYPE_BITMAP] - info->nGroupedTypeCounts[OBJTYPE_BITMAP] == 1;
}

// OnBitmapFilter asks this after taking the bitmap out of the selection, so there it means that
// other objects were selected too.
bool selectionNotEmpty(IMorSelection* selection)
{
    tagMORSELECTIONINFO* info = nullptr;
    return selection && selection->GetInfo(&info) == S_OK && info && info->nCount > 0;
}

// Reaches filterProgress as its untyped holder argument. The progress pointer may be null, and
// first stays 1 until the first report has shown the display.
struct ProgressHolder {
    IMorProgress* progress;
    int first;
};

void WINAPI filterProgress(void* holder, int done, int total)
{
    auto* h = static_cast<ProgressHolder*>(holder);
    if (!h || !h->progress || total <= 0) return;
    const float fraction = float(done) / float(total);
    h->progress->SetProgress(&fraction, nullptr, 0);
    // The display appears with the first report, not before the run, so a filter that never
    // reports progress never brings it up.
    if (h->first) {
        h->progress->SetDelay(0, 1);
        h->progress->Show(1);
        h->first = 0;
    }
}

// 0 asks the user for a colour in the Select Color dialog over the main
// window, 1 black, 2 white, others leave the outputs.
int WINAPI filterColour(HWND owner, int which, BYTE* red, BYTE* green, BYTE* blue)
{
    // Without an owner window, as after a cancelled colour dialog, the answer is 0 and the three
    // outputs stay untouched.
    if (!owner) return 0;
    switch (which) {
    case 0: {
        CSelectColorDlg dialog(AfxGetMainWnd());
        if (dialog.DoModal() != IDOK || !dialog.GetColor()) return 0;
        const COLORREF c = *dialog.GetColor();
        *red = GetRValue(c), *green = GetGValue(c), *blue = GetBValue(c);
        return 1;
    }
    case 1: *red = *green = *blue = 0; return 1;
    case 2: *red = *green = *blue = 255; return 1;
    default: return 1;
    }
}

void warn(CWnd* owner, UINT id)
{
    CString text;
    text.LoadString(id);
    CString caption;
    caption.LoadString(100);
    ::MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, text.str().c_str(), caption.str().c_str(), MB_ICONWARNING);
}

// The pixel area of the image that the bounds b of the other objects cover
// in the bitmap's rectangle r; clipped to the image, empty when they miss it.
RECT filterArea(const RECT& r, const RECT& b, int width, int height)
{
    // Pixels per document unit. A rectangle 1000 units wide over an image of 200 pixels gives 0.2,
    // so bounds from 250 to 600 units right of its left edge become pixels 50 to 120.
    const double sx = double(width) / std::abs(double(r.right) - r.left);
    const double sy = double(height) / std::abs(double(r.bottom) - r.top);
    RECT a{LONG(std::trunc((b.left - r.left) * sx)), LONG(std::trunc((b.top - r.top) * sy)),
           LONG(std::trunc((b.right - r.left) * sx)), LONG(std::trunc((b.bottom - r.top) * sy))};
    // Each side is clipped only against its own edge, which turns a miss into an inverted
    // rectangle: in a 200 pixel wide image, left 250 and right 300 become 250 and 199. The caller
    // recognises the empty case by left > right or top > bottom. Right and bottom are the last
    // pixels included, hence the - 1.
    a.left = std::max<LONG>(a.left, 0);
    a.top = std::max<LONG>(a.top, 0);
    a.right = std::min<LONG>(a.right, width - 1);
    a.bottom = std::min<LONG>(a.bottom, height - 1);
    return a;
}

} // namespace

// Every step accepts a null from the one before, so the command is simply disabled when there is
// no document or selection.
void CExeView::OnUpdateBitmapFilter(CCmdUI* ui)
{
    CExeDoc* doc = GetDocument();
    IMorDocument* core = doc ? queryOf<IMorDocument>(doc->CoreDocument(), IID_IMorDocument) : nullptr;
    IMorSelection* selection = nullptr;
    if (core) core->GetSelection(&selection);
    ui->Enable(oneBitmapSelected(selection));
    release(selection);
    release(core);
}

// Runs in a fixed order: the selection is saved, the bitmap leaves it, the remaining objects
// become the mask, the filter runs, and the bitmap alone is selected to take the new style. Every
// exit after the interfaces are queried must go through cleanUp, which restores the user's
// selection.
void CExeView::OnBitmapFilter(UINT id)
{
    // 1.-2.
    CExeDoc* doc = GetDocument();
    IUnknown* unknown = doc ? doc->CoreDocument() : nullptr;
    if (!unknown) return;
    IMorDocument* core = queryOf<IMorDocument>(unknown, IID_IMorDocument);
    IMorDataTransfer* transfer = queryOf<IMorDataTransfer>(unknown, IID_IMorDataTransfer);
    IMorDocumentViews* views = queryOf<IMorDocumentViews>(unknown, IID_IMorDocumentViews);
    IMorSelection* selection = nullptr;
    IMorStyleTable* styles = nullptr;
    IMorObject* bitmap = nullptr;
    IMorBitmapStyle* style = nullptr;
    short image24 = 0, mask = 0, result = 0;
    // The flag copied tells that image24 is a conversion made here and not the style's own image;
    // changing tells that a saved selection and an open batch are waiting to be undone.
    bool copied = false, changing = false;
    void* saved = nullptr;
    tagOBJECTDATA data{};
    RECT r{};
    int page = 0;
    // Captures by reference and so acts on whatever has been acquired when it is called. The
    // selection is restored before its interface is released, and the filter's result is deleted
    // on success as well as on failure.
    auto cleanUp = [&] {
        if (changing) {
            selection->SelectObjectList(saved, TRUE);
            selection->FreeObjectList(saved);
            selection->Control(SELCTRL_END_BATCH);
        }
        if (result) KBLDeleteImage(result);
        if (mask) KBLDeleteImage(mask);
        // Without the copied test this would delete the image that the bitmap's style still uses.
        if (copied && image24) KBLDeleteImage(image24);
        release(style);
        release(bitmap);
        release(styles);
        release(selection);
        release(views);
        release(transfer);
        release(core);
    };
    // The views interface is not required here, since it serves only the redraw at the end.
    if (!core || !transfer || FAILED(core->GetSelection(&selection)) || !selection ||
        FAILED(core->GetStyleTable(&styles)) || !styles || !oneBitmapSelected(selection)) {
        cleanUp();
        return;
    }
    // 3.-4. The first bitmap of the selection and its rectangle.
    for (void* at = selection->GetFirst(); at && !bitmap; at = selection->GetNext(at, FALSE)) {
        IUnknown* item = nullptr;
        if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
        IMorObject* object = queryOf<IMorObject>(item, IID_IMorObject);
        item->Release();
        // The match keeps its reference in bitmap, which also ends the loop, and leaves its item
        // data in data, used later to remove the bitmap from the selection and add it again.
        if (object && object->GetType() == OBJTYPE_BITMAP && SUCCEEDED(selection->GetItemData(at, &data))) {
            bitmap = object;
        } else {
            release(object);
        }
    }
    RECT k1{}, k2{};
    // The rectangle r is needed three times: to place the mask's rendering, to convert bounds to
    // pixels and to redraw the page.
    if (!bitmap || FAILED(core->GetObjectBounds(&data, &k1, &k2, &r))) {
        cleanUp();
        return;
    }
    {
        tagMORSELECTIONINFO* info = nullptr;
        if (selection->GetInfo(&info) == S_OK && info) page = int(info->nPage);
    }
    // 5. The selection is kept aside while the bitmap leaves it.
    selection->Control(SELCTRL_BEGIN_BATCH);
    if (FAILED(selection->CreateObjectList(nullptr, &saved)) || !saved) {
        // The batch is closed by hand because changing is still false, so cleanUp would leave it
        // open.
        selection->Control(SELCTRL_END_BATCH);
        cleanUp();
        return;
    }
    changing = true;
    selection->GetObjectList(saved, TRUE);
    // With the bitmap gone, the selected-only rendering and bounds below cover just the limiting
    // shapes; left in, the bitmap itself would be drawn into the mask.
    selection->RemoveObject(&data);
    // 6.-7. The bitmap's image, as 24 bits.
    LONG styleId = -1;
    void* p = nullptr;
    if (bitmap->GetStyleId(STYLEKIND_BITMAP, &styleId) != S_OK || styleId == -1 ||
        FAILED(styles->GetStyle(styleId, &p, IID_IMorBitmapStyle)) || !p) {
        cleanUp();
        return;
    }
    style = static_cast<IMorBitmapStyle*>(p);
    image24 = short(style->GetImage());
    if (!image24) {
        cleanUp();
        return;
    }
    if (KBLbpp(image24) != 24) {
        image24 = KBLColorConvert(image24, 24, 0, 1, FALSE, 0, nullptr);
        // Set before the null test; cleanUp checks the handle too, so a failed conversion deletes
        // nothing.
        copied = true;
        if (!image24) {
            cleanUp();
            return;
        }
    }
    const int width = KBLWidth(image24), height = KBLHeight(image24);
    // 8.-9. The whole image, or the other objects' shapes and bounds.
    RECT area{0, 0, width - 1, height - 1};
    // If nothing else is selected, mask stays 0 and area stays the whole image, for example 0,0 to
    // 639,479 for 640 by 480 pixels.
    if (selectionNotEmpty(selection)) {
        mask = KBLCreateImage(width, height, 1);
        if (!mask) {
            cleanUp();
            return;
        }
        // Counts whole scan lines including any padding, so the clearing and the inversion below
        // both cover the full buffer.
        const size_t maskBytes = size_t(KBLGetScanBytes(mask)) * size_t(height);
        std::memset(KBLGetBits(mask), 0, maskBytes);
        KBLSetColorToPalette(mask, 0, 0xFFFFFF);
        KBLSetColorToPalette(mask, 1, 0x000000);
        KBLFillDIBColorTable(mask);
        RECT pixels{0, 0, width - 1, height - 1};
        tagDEVICETYPE device{DEVKIND_BITMAP, 1, REDRAW_TRANSPARENCY, 0};
        if (core->RenderToBitmaps(nullptr, KBLGetBitmap(mask), &pixels, page, &r, nullptr, nullptr, &device, 0,
                                  PAGEWALK_SELECTED, nullptr, 0, FALSE) < 0) {
            cleanUp();
            return;
        }
        // The renderer draws a mask's objects white on black; the host
        // filters the dark pixels, so the objects become the black.
        BYTE* maskBits = KBLGetBits(mask);
        // Flips eight pixels at a time: a byte 0xF0 becomes 0x0F.
        for (size_t i = 0; i < maskBytes; ++i) maskBits[i] = BYTE(~maskBits[i]);
        RECT b{}, b1{}, b2{};
        core->GetPageObjectsBounds(page, WALK_SELECTED_ONLY, &b2, &b1, &b);
        // Narrows only the area; the mask keeps the size of the whole image.
        area = filterArea(r, b, width, height);
        // Objects that miss the image leave nothing to filter.
        if (area.left > area.right || area.top > area.bottom) {
            cleanUp();
            return;
        }
    }
    // 10.-12.
    HKPIFILTER filter = nullptr;
    if (KPIOpenFilter(kdraw::PlugInHost(), id, &filter) < 0 || !filter) {
        warn(this, kStrFilterLoadError);
        cleanUp();
        return;
    }
    ProgressHolder holder{nullptr, 1};
    // The progress display is optional: if it can't be created the pointer stays null,
    // filterProgress returns at once and the filter still runs.
    if (SUCCEEDED(KmfCreateProgressControl(&holder.progress, nullptr)) && holder.progress) {
        CString caption;
        caption.LoadString(kStrProcessingBitmap);
        holder.progress->SetProgress(nullptr, caption.str().c_str(), 0);
    }
    // Carries the address of the local holder, which therefore has to outlive the KPIRunFilter
    // call.
    const KPICALLBACKS callbacks{16, &holder, filterProgress, filterColour};
    CWnd* owner = AfxGetMainWnd();
    const int run =
        KPIRunFilter(filter, owner ? owner->GetSafeHwnd() : nullptr, image24, &area, mask, &result, &callbacks);
    // The filter and the progress display are let go before the outcome is examined, so none of
    // the exits below has to do it.
    KPICloseFilter(filter);
    release(holder.progress);
    // 13. A cancel in the filter's own dialog is the user's choice, not an error.
    if (run == KPI_CANCELLED && !result) {
        cleanUp();
        return;
    }
    if (run < 0 || !result) {
        warn(this, kStrFilterRunError);
        cleanUp();
        return;
    }
    // 14. The bitmap alone takes the new style, in one undo step.
    selection->ClearAll();
    // The style is applied to the selection, so the bitmap must be its only member at that point;
    // the user's own selection comes back in cleanUp.
    selection->AddObject(&data);
    KmfUndoStartTracking(unknown, MAKEINTRESOURCEA(kStrUndoBitmapFilter));
    void* context = nullptr;
    if (SUCCEEDED(transfer->CreateContextToDocument(&context)) && context) {
        LONG newStyle = -1;
        if (SUCCEEDED(styleTransportBitmap(&newStyle, transfer, context, 0, result)) && newStyle != -1) {
            const DWORD slot = STYLEKIND_BITMAP;
            styleTransportApplyStyles(nullptr, transfer, context, CMDPROC_APPLY_TO_SELECTION, &newStyle, &slot, 1);
        }
        transfer->FreeTransferContext(context);
    }
    // Stands outside the context test so that tracking also ends when no context or style could be
    // made.
    KmfUndoStopTracking(unknown);
    // 15.
    IMorDocumentViews* redraw = views;
    // cleanUp releases views, so a second reference keeps the interface alive for a redraw that
    // comes after the selection is restored and the batch has ended.
    if (redraw) redraw->AddRef();
    cleanUp();
    if (redraw) {
        redraw->RedrawRect(page, &r, 0);
        redraw->Release();
    }
}
