// The page guidelines of a document: a cursor over one page's guideline
// list that sees only the unbounded guidelines, with tool events and the
// modified mark on every change.
#include "kmf/internal/document/link_installers.h"

#include "kmf/interfaces/page_guidelines.h"

#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "docobject/doc_interface.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "win/com_object.h"

#include <new>

// Walks, edits and searches the guidelines of one page through a cursor that the caller opens with
// OpenPage and gives back with ClosePage. A cursor holds the page's list, the node Next looks at
// first and the page number, so the object itself keeps only its document. Next stores the
// following node before it returns one, and Delete moves a cursor off the node it removes, so
// deleting during a walk works. Add, Delete and Set send their events through the document and
// then mark it modified. The cursor's pointers are bare, so the list must outlive it.
struct tagMORGUIDECURSOR {
    CGuidelineList* list;
    CStdNode* current; // null at the end
    int page;
};

namespace kmf::guides {

namespace {

class CPageGuidelines final : public KvComObject<CPageGuidelines, KvIids<IMorPageGuidelines, IID_IMorPageGuidelines>> {
public:
    explicit CPageGuidelines(XMorDocument* document) : m_document(document) {}

    STDMETHODIMP OpenPage(int page, tagMORGUIDECURSOR** cursor) override
    {
        if (!cursor) return E_INVALIDARG;
        *cursor = nullptr;
        // A missing document or model leaves the node null, so those cases and a bad index are
        // refused together below, with *cursor already null.
        CKWDoc* model = m_document ? m_document->Model() : nullptr;
        CStdNode* node = model ? model->GetPage(page) : nullptr;
        CDocPage* pageData = PageOf(node);
        if (!pageData || !pageData->GetGuidelines()) return E_INVALIDARG;
        auto* made = new (std::nothrow) tagMORGUIDECURSOR{pageData->GetGuidelines(), nullptr, page};
        if (!made) return E_OUTOFMEMORY;
        // The first node may be a bounded line; Next does the skipping, not OpenPage.
        made->current = made->list->GetFirst();
        *cursor = made;
        return S_OK;
    }

    STDMETHODIMP ClosePage(tagMORGUIDECURSOR* cursor) override
    {
        delete cursor;
        return S_OK;
    }

    STDMETHODIMP Reset(tagMORGUIDECURSOR* cursor) override
    {
        if (!cursor) return E_INVALIDARG;
        cursor->current = cursor->list->GetFirst();
        return S_OK;
    }

    STDMETHODIMP Next(tagMORGUIDECURSOR* cursor, CStdNode** node, int* horizontal, int* position) override
    {
        if (!cursor) return E_INVALIDARG;
        // Nodes without a guideline and bounded ones are passed over, starting with the stored
        // node itself.
        CStdNode* at = cursor->current;
        while (at && (!Line(cursor, at) || Line(cursor, at)->IsBounded())) at = cursor->list->GetNext(at);
        if (!at) {
            // The end sticks: later calls give S_FALSE until Reset, even if Add has put in a new
            // line since. The outputs stay untouched.
            cursor->current = nullptr;
            return S_FALSE;
        }
        const CGuideline* line = Line(cursor, at);
        if (node) *node = at;
        if (horizontal) *horizontal = line->IsHorizontal() ? 1 : 0;
        if (position) *position = line->GetPosition();
        // Stepping on now lets the caller delete the returned node without disturbing the walk.
        cursor->current = cursor->list->GetNext(at);
        return S_OK;
    }

    STDMETHODIMP Add(tagMORGUIDECURSOR* cursor, int horizontal, int position, CStdNode** node) override
    {
        if (node) *node = nullptr;
        if (!cursor) return E_INVALIDARG;
        CStdNode* made =
            horizontal ? cursor->list->AddHorizontalGuideline(position) : cursor->list->AddVerticalGuideline(position);
        // A failed add sends no event and leaves the modified mark alone.
        if (!made) return E_OUTOFMEMORY;
        Event(cursor, made, GUIDEEVENT_ADDED);
        Modified();
        if (node) *node = made;
        return S_OK;
    }

    STDMETHODIMP Delete(tagMORGUIDECURSOR* cursor, CStdNode* node) override
    {
        // The owner test refuses a node of another page's list. It reads the node, so the node
        // must still exist.
        if (!cursor || !node || node->m_pServer != cursor->list) return E_INVALIDARG;
        // Sent before the removal, while the record's node can still be read.
        Event(cursor, node, GUIDEEVENT_DELETED);
        if (cursor->current == node) cursor->current = cursor->list->GetNext(node);
        cursor->list->RemoveGuideline(node);
        Modified();
        return S_OK;
    }

    STDMETHODIMP Set(tagMORGUIDECURSOR* cursor, CStdNode* node, int horizontal, int position) override
    {
        CGuideline* line = cursor && node && node->m_pServer == cursor->list ? Line(cursor, node) : nullptr;
        if (!line) return E_INVALIDARG;
        // Listeners get this one while the line still has its old values.
        Event(cursor, node, GUIDEEVENT_CHANGING);
        tagMORGUIDELINE params{};
        // Reading the current values first carries the ends of an unbounded line through
        // unchanged.
        line->GetParams(&params);
        // Only the bounded bit survives from the old flags; the direction comes wholly from the
        // argument. Set therefore never turns a bounded line into an unbounded one.
        params.dwFlags = (params.dwFlags & GUIDELINE_BOUNDED) | (horizontal ? GUIDELINE_HORIZONTAL : 0u);
        params.nPosition = position;
        // The old ends belong to the old direction and position, so a bounded line gets -1 for
        // both.
        if (params.dwFlags & GUIDELINE_BOUNDED) params.nStart = params.nEnd = -1;
        line->SetParams(&params);
        Event(cursor, node, GUIDEEVENT_CHANGED);
        Modified();
        return S_OK;
    }

    STDMETHODIMP Get(tagMORGUIDECURSOR* cursor, CStdNode* node, int* horizontal, int* position) override
    {
        const CGuideline* line = cursor && node && node->m_pServer == cursor->list ? Line(cursor, node) : nullptr;
        if (!line) return E_INVALIDARG;
        if (horizontal) *horizontal = line->IsHorizontal() ? 1 : 0;
        if (position) *position = line->GetPosition();
        return S_OK;
    }

    STDMETHODIMP Find(tagMORGUIDECURSOR* cursor, POINT* point, int range, CStdNode** node) override
    {
        if (node) *node = nullptr;
        if (!cursor || !point) return E_INVALIDARG;
        CStdNode* found = cursor->list->FindNearest(point, range);
        if (node) *node = found;
        return found ? S_OK : S_FALSE;
    }

private:
    static CGuideline* Line(const tagMORGUIDECURSOR* cursor, CStdNode* node) { return cursor->list->GuidelineOf(node); }

    void Event(const tagMORGUIDECURSOR* cursor, CStdNode* node, int code)
    {
        // The record lives on the stack for this call only; a receiver that keeps it must copy it.
        tagMORGUIDEEVENT record{sizeof record, 0, cursor->page, node};
        if (m_document) m_document->Notify(code, &record);
    }
    void Modified()
    {
        if (m_document) m_document->SetModified(TRUE);
    }

    XMorDocument* m_document; // the document interface that made it; no reference
};

HRESULT CreatePageGuidelines(IMorDocument* document, IUnknown** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The cast is unchecked: the document passed in has to be an XMorDocument.
    return KvQueryNewObject(new (std::nothrow) CPageGuidelines(static_cast<XMorDocument*>(document)), IID_IUnknown,
                            reinterpret_cast<void**>(out));
}

} // namespace

void InstallGuideLinks()
{
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.CreatePageGuidelines = &CreatePageGuidelines;
    kmf::InstallDocLinks(&links);
}

} // namespace kmf::guides
