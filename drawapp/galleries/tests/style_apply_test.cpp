// Styles applied to the selection of a real document: nothing selected
// changes nothing, one Apply is one undo step, each kind reaches its own
// slot, and the area redrawn covers the objects before and after.
#include "style_env.h"

#include "galleries/style_apply.h"
#include "galleries/style_drag.h"
#include "galleries/style_values.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_transport.h"
#include "test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// Returns null when the interface is not supported, because p starts as null. A result carries a
// reference that the caller must release, and T must be the interface that iid names, since the
// cast checks nothing.
template <class T>
T* query(IUnknown* from, REFIID iid)
{
    void* p = nullptr;
    from->QueryInterface(iid, &p);
    return static_cast<T*>(p);
}

// The document as the functions see it, with its views' redraws noted on
// their way to the real views.
class ViewsSpy final : public IMorDocumentViews {
public:
    // The document is borrowed and must outlive the spy; the views interface is a reference of the
    // spy's own, given back in the destructor.
    explicit ViewsSpy(IUnknown* document)
        : m_document(document), m_views(query<IMorDocumentViews>(document, IID_IMorDocumentViews))
    {}
    ~ViewsSpy() { m_views->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Only the views interface is answered by the spy. Requests for others go on to the real
        // document, so the code under test works on real data while its redraws pass through here.
        if (iid == IID_IMorDocumentViews) {
            *out = static_cast<IMorDocumentViews*>(this);
            return S_OK;
        }
        return m_document->QueryInterface(iid, out);
    }
    // Fixed counts: the spy lives on the stack of a test, so a Release must not delete it and no
    // reference may be kept beyond that test.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    IUnknown* unknown() { return this; }
    STDMETHODIMP GetFirstView(void** p, IMorView** v) override { return m_views->GetFirstView(p, v); }
    STDMETHODIMP GetNextView(void** p, IMorView** v) override { return m_views->GetNextView(p, v); }
    STDMETHODIMP CommandAllViews(IMorView* except, int command, void* data) override
    {
        commands.push_back(command);
        return m_views->CommandAllViews(except, command, data);
    }
    STDMETHODIMP AddPaintOnHWND(IMorView** v, HWND w, DWORD f) override { return m_views->AddPaintOnHWND(v, w, f); }
    STDMETHODIMP SetDrawStateBits(DWORD b) override { return m_views->SetDrawStateBits(b); }
    STDMETHODIMP ClearDrawStateBits(DWORD b) override { return m_views->ClearDrawStateBits(b); }
    STDMETHODIMP SetRedrawQuality(int q) override { return m_views->SetRedrawQuality(q); }
    STDMETHODIMP FindView(HWND w, IMorView** v) override { return m_views->FindView(w, v); }
    STDMETHODIMP RedrawRect(int page, const RECT* rect, LONG_PTR reserved) override
    {
        // The page is noted for every call but the rectangle only when there is one, so the two
        // lists match index by index only if no call passes null.
        pages.push_back(page);
        if (rect) redrawn.push_back(*rect);
        return m_views->RedrawRect(page, rect, reserved);
    }
    STDMETHODIMP RedrawAll() override { return m_views->RedrawAll(); }
    STDMETHODIMP Notify(int code, void* record) override { return m_views->Notify(code, record); }

    std::vector<int> commands, pages;
    std::vector<RECT> redrawn;

private:
    IUnknown* m_document;
    IMorDocumentViews* m_views;
};

class ApplyStyles : public ::testing::Test {
protected:
    // The pointers are fetched one after another and a failed check leaves the rest null, which is
    // why TearDown tests each of them before releasing.
    void SetUp() override
    {
        document = newDocument();
        ASSERT_NE(document, nullptr);
        doc = query<IMorDocument>(document, IID_IMorDocument);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetSelection(&selection), S_OK);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        addRectangles();
    }
    void TearDown() override
    {
        if (undo) undo->Release();
        if (selection) selection->Release();
        if (doc) doc->Release();
        if (document) document->Release();
    }
    // Two rectangles with a thin black pen and a light blue fill on page 1.
    void addRectangles()
    {
        RECT page{};
        doc->GetPageRect(&page);
        auto* transfer = query<IMorDataTransfer>(document, IID_IMorDataTransfer);
        ASSERT_NE(transfer, nullptr);
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG pen = -1, fill = -1;
        // The styles go in before the objects because the object records refer to them by id; both
        // calls return the new id through their first argument.
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 100, RGB(0, 0, 0), 0);
        styleTransportSolidFill(&fill, transfer, context, 0, RGB(120, 200, 240), STYLEREC_FILL, FALSE);
        // The positions count from the page's top left corner. The rectangles lie apart, 10000 to
        // 40000 and 50000 to 70000 across, so the bounds of the selection span both.
        for (const RECT& r : {RECT{10000, 10000, 40000, 30000}, RECT{50000, 20000, 70000, 60000}}) {
            test_docs::Record rec =
                test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{-1, 1}, {-1, 2}});
            test_docs::PutFrame(rec, page.left + r.left, page.top + r.top, page.left + r.right, page.top + r.bottom);
            rec.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
            // dwRefIds is the byte offset of the record's list of ids. The first entry takes the
            // fill and the second, 4 bytes on, the pen, in the order of the two pairs given to
            // ObjectRecord. Slot 1, which the tests read for fills, is the first pair.
            rec.at<LONG>(rec.head()->dwRefIds) = fill;
            rec.at<LONG>(rec.head()->dwRefIds + 4) = pen;
            ASSERT_EQ(transfer->TransferRecord(rec.data(), 6, context), S_OK);
        }
        // The context came from transfer, so it is freed before that interface is released.
        transfer->FreeTransferContext(context);
        transfer->Release();
        drain();
    }
    // The style id of each selected object in one slot.
    std::vector<LONG> selectedStyles(int slot)
    {
        std::vector<LONG> ids;
        // With nothing selected GetFirst yields null and the result is empty. Loops over the
        // result then check nothing, so tests that need objects should check the size as well.
        for (void* at = selection->GetFirst(); at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            if (auto* object = query<IMorObject>(item, IID_IMorObject)) {
                // An object without a style in the slot leaves or reports -1, which the
                // transparency test relies on.
                LONG id = -1;
                object->GetStyleId(slot, &id);
                ids.push_back(id);
                object->Release();
            }
            item->Release();
        }
        return ids;
    }
    // Empty when there is nothing to undo, so names can be compared before and after without a
    // separate check.
    std::string undoName()
    {
        char* name = nullptr;
        return undo->GetUndoName(&name) == S_OK && name ? name : "";
    }
    // The id must belong to a fill, as the loaded object is cast to CFillValue without a test. On
    // failure the result is 0xFFFFFFFF, which no RGB() value equals because its top byte is zero.
    // The colour is read out before FreeStyleValue releases the object.
    COLORREF fillColour(LONG id)
    {
        StyleValue v{};
        if (!LoadDocumentStyle(document, id, &v)) return 0xFFFFFFFF;
        const COLORREF c = CColor(static_cast<CFillValue*>(v.object)->m_Color).GetRGB(1);
        FreeStyleValue(&v);
        return c;
    }

    IUnknown* document = nullptr;
    IMorDocument* doc = nullptr;
    IMorSelection* selection = nullptr;
    IMorUndoManager* undo = nullptr;
};

// The call returns 1 here too, so the return value does not tell whether something changed. The
// undo name, the spy's lists and the fills are checked for that.
TEST_F(ApplyStyles, NothingSelectedChangesNothing)
{
    selection->ClearAll();
    const std::string before = undoName();
    CFillValue red;
    red.m_Color = CColor(RGB(255, 0, 0));
    ViewsSpy spy(document);
    EXPECT_EQ(ApplyFillToSelection(spy.unknown(), &red), 1);
    EXPECT_EQ(undoName(), before);
    EXPECT_TRUE(spy.redrawn.empty());
    EXPECT_TRUE(spy.commands.empty());
    // Selecting comes after the call, merely to reach the two rectangles and read their fills.
    selection->SelectAll(1);
    const std::vector<LONG> fills = selectedStyles(1);
    ASSERT_EQ(fills.size(), 2u);
    for (LONG id : fills) EXPECT_EQ(fillColour(id), RGB(120, 200, 240));
}

// Both rectangles are changed by one call, and a single Undo must bring back both fills and the
// previous undo name. Two steps would leave \"Style Apply\" on top.
TEST_F(ApplyStyles, OneApplyIsOneUndoStepNamedStyleApply)
{
    selection->SelectAll(1);
    const std::string before = undoName();
    CFillValue red;
    red.m_Color = CColor(RGB(255, 0, 0));
    ViewsSpy spy(document);
    ASSERT_EQ(ApplyFillToSelection(spy.unknown(), &red), 1);
    // The ids are read again after applying, since an object may by then refer to another style
    // than before.
    for (LONG id : selectedStyles(1)) EXPECT_EQ(fillColour(id), RGB(255, 0, 0));
    EXPECT_EQ(undoName(), "Style Apply");
    // The views held their drawing around the change, once.
    EXPECT_EQ(spy.commands, (std::vector<int>{VIEWCMD_HANDS_OFF, VIEWCMD_RESTORE}));
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(undoName(), before);
    for (LONG id : selectedStyles(1)) EXPECT_EQ(fillColour(id), RGB(120, 200, 240));
}

// Fill and transparency are both given as a CFillValue, so the function called decides the slot: 1
// for the fill, 4 for the transparency.
TEST_F(ApplyStyles, ATransparencyGoesToItsOwnSlotAndLeavesTheFill)
{
    selection->SelectAll(1);
    const std::vector<LONG> fills = selectedStyles(1);
    // Before the change slot 4 is empty on the rectangles, so an id found there later comes from
    // this call.
    for (LONG id : selectedStyles(4)) EXPECT_EQ(id, -1);
    CFillValue transparency;
    transparency.m_Color = CColor(RGB(128, 128, 128));
    ASSERT_EQ(ApplyTransparencyToSelection(document, &transparency), 1);
    // Compares ids and not colours: the fill may not even be replaced by an equal one.
    EXPECT_EQ(selectedStyles(1), fills);
    for (LONG id : selectedStyles(4)) {
        ASSERT_NE(id, -1);
        EXPECT_EQ(GetDocumentStyleKind(document, id), STYLEVALUE_TRANSPARENCY);
    }
}

TEST_F(ApplyStyles, AThickerPenRedrawsWhatTheObjectsCoverAfterwards)
{
    selection->SelectAll(1);
    tagMORSELECTIONINFO* info = nullptr;
    ASSERT_EQ(selection->GetInfo(&info), S_OK);
    // Copied by value, because the selection updates the structure behind info and the same
    // pointer is read again after the pen is applied.
    const RECT before = info->rcOuterBounds;
    CLineValue thick;
    // Against the width of 100 given in addRectangles, enough to push the outer bounds visibly
    // outwards.
    thick.m_nWidth = 8000;
    ViewsSpy spy(document);
    ASSERT_EQ(ApplyPenToSelection(spy.unknown(), &thick), 1);
    const RECT after = info->rcOuterBounds;
    ASSERT_LT(after.left, before.left); // the wider outline reaches further
    // One redraw serves the whole selection, not one for each object.
    ASSERT_EQ(spy.redrawn.size(), 1u);
    const RECT r = spy.redrawn[0];
    EXPECT_EQ(spy.pages, std::vector<int>{info->nPage});
    // The area must hold the old and the new bounds: without the new ones the thicker outline
    // would be cut off, without the old ones traces could remain when objects shrink.
    EXPECT_LE(r.left, std::min(before.left, after.left));
    EXPECT_LE(r.top, std::min(before.top, after.top));
    EXPECT_GE(r.right, std::max(before.right, after.right));
    EXPECT_GE(r.bottom, std::max(before.bottom, after.bottom));
    CShadowValue shadow;
    EXPECT_EQ(ApplyShadowToSelection(document, &shadow), 1);
    // Slot 3 is the one for shadows.
    for (LONG id : selectedStyles(3)) EXPECT_EQ(GetDocumentStyleKind(document, id), STYLEVALUE_SHADOW);
}

} // namespace

namespace {

// Saves the two rectangles of the fixture and inserts them into a second, new document. The path
// contains a space, so it must be passed on whole.
TEST_F(ApplyStyles, AFileInsertedIntoADocumentBringsItsObjects)
{
    auto* transfer = query<IMorDataTransfer>(document, IID_IMorDataTransfer);
    ASSERT_NE(transfer, nullptr);
    const std::string path = scratch() + "/two rectangles.kmf";
    ASSERT_EQ(transfer->Save(path.c_str(), FALSE, nullptr, nullptr, 0), S_OK);
    transfer->Release();

    IUnknown* other = newDocument();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(InsertFileIntoDocument(path.c_str(), other, nullptr), S_OK);
    auto* otherDoc = query<IMorDocument>(other, IID_IMorDocument);
    IMorSelection* inserted = nullptr;
    ASSERT_EQ(otherDoc->GetSelection(&inserted), S_OK);
    inserted->SelectAll(1);
    tagMORSELECTIONINFO* info = nullptr;
    ASSERT_EQ(inserted->GetInfo(&info), S_OK);
    // Everything on page 1 was selected, so 2 means that both rectangles arrived and nothing else
    // did.
    EXPECT_EQ(info->nTop, 2);
    inserted->Release();
    otherDoc->Release();
    other->Release();
    // Something that is no document has nothing to insert into.
    CStyleDropTarget notADocument;
    // The drop target is a valid COM object without the document interfaces, so the failure has to
    // come from asking for them; a null document must fail as well.
    EXPECT_LT(InsertFileIntoDocument(path.c_str(), &notADocument, nullptr), 0);
    EXPECT_LT(InsertFileIntoDocument(path.c_str(), nullptr, nullptr), 0);
    // Here no target takes a dragged file: the drag ends with no effect.
    EXPECT_EQ(DragFile(path.c_str()), 0u);
    // A null path ends like a refused drag, with the value 0 for no effect.
    EXPECT_EQ(DragFile(nullptr), 0u);
}

} // namespace
