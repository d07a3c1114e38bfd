// The outline list, the styled outline list and the path builder.
#include "kmf/render/outline_list.h"

#include <new>
#include <typeinfo>
#include <vector>

#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/styles.h"
#include "kmf/internal/geometry/matrix2d.h"
#include "kmf/internal/render/lent_outlines.h"
#include "kmf/internal/render/style_lookup.h"
#include "win/com_object.h"

namespace {

// Shared IUnknown of the three objects: their own IID and IUnknown only.
// Each is born holding its maker's reference.
template <class Derived, class I, const GUID& Iid>
class CRefObject : public KvComObject<Derived, KvIids<I, Iid>> {
    using Base = KvComObject<Derived, KvIids<I, Iid>>;

protected:
    CRefObject() : Base(typename Base::BornReferenced{}) {}
};

tagMEGAPPLINE* CopyOutline(const tagMEGAPPLINE* outline, const tagTRANSFORMMATRIX2D* matrix)
{
    if (!matrix) return mtDuplicateMegaline(outline);
    tagMEGAPPLINE* copy = nullptr;
    return SUCCEEDED(mtTransformMegaline(outline, &copy, matrix)) ? copy : nullptr;
}

bool IsZero(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

void Unite(RECT& acc, const RECT& r)
{
    if (IsZero(acc)) {
        acc = r;
        return;
    }
    if (r.left < acc.left) acc.left = r.left;
    if (r.top < acc.top) acc.top = r.top;
    if (r.right > acc.right) acc.right = r.right;
    if (r.bottom > acc.bottom) acc.bottom = r.bottom;
}

using kmf::DataOf;
using kmf::StyleOf;

// The pen pack of a pen style when it draws (both pattern words set): its
// data and the outlines of its arrow heads (linked styles 0 and 1), viewed in
// place while the table keeps the styles.
class PenOf {
public:
    PenOf(IMorStyleTable* styles, LONG penId, int hairline)
    {
        IMorStyle* style = StyleOf(styles, penId);
        if (!style) return;
        auto* pen = static_cast<tagMORPENSTYLEDATA*>(DataOf(style));
        if (pen && pen->dwPattern[0] && pen->dwPattern[1]) {
            m_pack.lpPenData = pen;
            m_pack.nWidth = hairline;
            Open(styles, style, 0, m_start, m_pack.lpStartArrow, m_pack.fStartInset);
            Open(styles, style, 1, m_end, m_pack.lpEndArrow, m_pack.fEndInset);
        }
        style->Release(); // the table keeps the style
    }
    ~PenOf()
    {
        if (m_pack.lpStartArrow) fmpplFMegaPackCloseFMPPL(&m_start);
        if (m_pack.lpEndArrow) fmpplFMegaPackCloseFMPPL(&m_end);
    }
    PenOf(const PenOf&) = delete;
    PenOf& operator=(const PenOf&) = delete;
    tagPenStylePack* get() { return m_pack.lpPenData ? &m_pack : nullptr; }

private:
    static void Open(IMorStyleTable* styles, IMorStyle* pen, UINT slot, tagFMEGAPPLINE& view, tagFMEGAPPLINE*& head,
                     float& setBack)
    {
        LONG id = -1;
        if (FAILED(pen->GetRef(slot, &id))) return;
        IMorStyle* arrow = StyleOf(styles, id);
        if (!arrow) return;
        auto* data = static_cast<tagMORARROWDATA*>(DataOf(arrow));
        if (data && fmpplFMegaPackOpenFMPPL(&data->outline, &view)) {
            head = &view;
            setBack = data->fWidth;
        }
        arrow->Release();
    }

    tagPenStylePack m_pack{nullptr, nullptr, 0, nullptr, 0, 0};
    tagFMEGAPPLINE m_start{nullptr, 0};
    tagFMEGAPPLINE m_end{nullptr, 0};
};

void AddBounds(RECT& acc, const tagMEGAPPLINE* outline, tagPenStylePack* pen)
{
    if (!outline || outline->nLines <= 0) return;
    RECT r{};
    GetMPPLineBounds(outline, pen, pen ? nullptr : &r, pen ? &r : nullptr);
    Unite(acc, r);
}

// ---- outline list -------------------------------------------------------------------

class COutlineList final : public CRefObject<COutlineList, IMorOutlineList, IID_IMorOutlineList> {
public:
    STDMETHODIMP Clone(IMorOutlineList** out, const tagTRANSFORMMATRIX2D* matrix) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        auto* copy = new (std::nothrow) COutlineList();
        if (!copy) return E_OUTOFMEMORY;
        for (Node* n = m_first; n; n = n->next)
            if (tagMEGAPPLINE* c = CopyOutline(n->outline, matrix))
                if (!copy->Append(c)) mtFreeMegaline(c);
        *out = copy;
        return S_OK;
    }
    STDMETHODIMP Add(tagMEGAPPLINE* outline) override
    {
        Append(outline);
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        while (m_first) {
            Node* n = m_first;
            m_first = n->next;
            if (!n->lent) mtFreeMegaline(n->outline);
            // One node is kept: a draw context's path list holds one
            // outline an object, emptied and filled again object after object.
            if (!m_spare)
                m_spare = n;
            else
                delete n;
        }
        m_last = nullptr;
        m_count = 0;
        m_lent = 0;
        return S_OK;
    }
    STDMETHODIMP IsEmpty(int* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = m_first ? 0 : 1;
        return S_OK;
    }
    STDMETHODIMP GetCount(int* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = m_count;
        return S_OK;
    }
    STDMETHODIMP GetBounds(IMorStyleTable* styles, LONG penId, RECT* out) override
    {
        if (!out) return E_INVALIDARG;
        RECT acc{};
        PenOf pen(styles, penId, 0);
        for (Node* n = m_first; n; n = n->next) AddBounds(acc, n->outline, pen.get());
        *out = acc;
        return S_OK;
    }
    STDMETHODIMP GetFirst(void** position) override
    {
        if (!position) return E_INVALIDARG;
        *position = m_first;
        return m_first ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetNext(void** position, tagMEGAPPLINE** out) override
    {
        if (!position) return E_INVALIDARG;
        auto* n = static_cast<Node*>(*position);
        if (out) *out = n ? n->outline : nullptr;
        if (!n) return S_FALSE;
        *position = n->next;
        return S_OK;
    }

    bool Append(tagMEGAPPLINE* outline, bool lent = false)
    {
        Node* n = m_spare;
        if (n) {
            m_spare = nullptr;
            *n = Node{outline, m_last, nullptr, lent};
        } else {
            n = new (std::nothrow) Node{outline, m_last, nullptr, lent};
            if (!n) return false;
        }
        (m_last ? m_last->next : m_first) = n;
        m_last = n;
        ++m_count;
        m_lent += lent ? 1 : 0;
        return true;
    }
    bool HasLent() const { return m_lent > 0; }
    void OwnLent()
    {
        for (Node* n = m_first; n && m_lent > 0;) {
            Node* next = n->next;
            if (n->lent) {
                --m_lent;
                n->lent = false;
                n->outline = mtDuplicateMegaline(n->outline);
                if (!n->outline) Unlink(n);
            }
            n = next;
        }
    }

private:
    ~COutlineList() override
    {
        Clear();
        delete m_spare;
    }
    struct Node {
        tagMEGAPPLINE* outline;
        Node* previous;
        Node* next;
        bool lent; // the lender's, not freed here
    };
    void Unlink(Node* n)
    {
        (n->previous ? n->previous->next : m_first) = n->next;
        (n->next ? n->next->previous : m_last) = n->previous;
        --m_count;
        delete n;
    }
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    Node* m_spare = nullptr; // a node of an earlier outline, for the next
    int m_count = 0;
    int m_lent = 0;
};

// ---- styled outline list ------------------------------------------------------------

// Slots of the four kinds in a node, in release order: 2, 1, 5, 6.
int SlotOf(int kind)
{
    switch (kind) {
    case OUTLINESTYLE_FILL: return 0;
    case OUTLINESTYLE_PEN: return 1;
    case OUTLINESTYLE_5: return 2;
    case OUTLINESTYLE_6: return 3;
    default: return -1;
    }
}

HRESULT CheckKind(int kind)
{
    if (kind < 1 || kind > 6) return E_INVALIDARG;
    if (kind == 3 || kind == 4) return E_UNEXPECTED;
    return S_OK;
}

class CStyledOutlineList final
    : public CRefObject<CStyledOutlineList, IMorStyledOutlineList, IID_IMorStyledOutlineList> {
public:
    STDMETHODIMP SetStyleTable(IUnknown* source) override
    {
        if (!source) return E_INVALIDARG;
        IMorStyleTable* table = nullptr;
        source->QueryInterface(IID_IMorStyleTable, reinterpret_cast<void**>(&table));
        if (m_table) m_table->Release();
        m_table = table;
        return S_OK;
    }
    STDMETHODIMP Clone(IMorStyledOutlineList** out, const tagTRANSFORMMATRIX2D* matrix) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        auto* copy = new (std::nothrow) CStyledOutlineList();
        if (!copy) return E_OUTOFMEMORY;
        copy->m_table = m_table;
        if (m_table) m_table->AddRef();
        for (Node* n = m_first; n; n = n->next) {
            tagMEGAPPLINE* c = CopyOutline(n->outline, matrix);
            if (!c) continue;
            if (!copy->Append(c, n->ids)) mtFreeMegaline(c);
        }
        *out = copy;
        return S_OK;
    }
    STDMETHODIMP Add(tagMEGAPPLINE* outline, int count, const LONG* ids, const int* kinds) override
    {
        LONG slots[4] = {-1, -1, -1, -1};
        if (count > 0 && (!ids || !kinds)) return E_INVALIDARG;
        for (int i = 0; i < count; ++i) {
            const HRESULT hr = CheckKind(kinds[i]);
            if (FAILED(hr)) return hr;
            slots[SlotOf(kinds[i])] = ids[i];
        }
        Append(outline, slots);
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        while (m_first) {
            Node* n = m_first;
            m_first = n->next;
            for (LONG id : n->ids) Unreference(id);
            mtFreeMegaline(n->outline);
            delete n;
        }
        m_last = nullptr;
        m_count = 0;
        return S_OK;
    }
    STDMETHODIMP IsEmpty(int* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = m_first ? 0 : 1;
        return S_OK;
    }
    STDMETHODIMP GetCount(int* out) override
    {
        if (!out) return E_INVALIDARG;
        *out = m_count;
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* out) override
    {
        if (!out) return E_INVALIDARG;
        RECT acc{};
        for (Node* n = m_first; n; n = n->next) {
            PenOf pen(m_table, n->ids[SlotOf(OUTLINESTYLE_PEN)], 1);
            AddBounds(acc, n->outline, pen.get());
        }
        *out = acc;
        return S_OK;
    }
    STDMETHODIMP GetFirst(void** position) override
    {
        if (!position) return E_INVALIDARG;
        *position = m_first;
        return m_first ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetNext(void** position) override
    {
        if (!position) return E_INVALIDARG;
        auto* n = static_cast<Node*>(*position);
        if (!n) return S_FALSE;
        *position = n->next;
        return S_OK;
    }
    STDMETHODIMP GetItem(void* position, tagMEGAPPLINE** out) override
    {
        if (!out) return E_INVALIDARG;
        auto* n = static_cast<Node*>(position);
        *out = n ? n->outline : nullptr;
        return n ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetStyle(void* position, int kind, LONG* id) override
    {
        if (!id) return E_INVALIDARG;
        *id = -1;
        auto* n = static_cast<Node*>(position);
        if (!n) return S_FALSE;
        const HRESULT hr = CheckKind(kind);
        if (FAILED(hr)) return hr;
        *id = n->ids[SlotOf(kind)];
        return S_OK;
    }
    STDMETHODIMP SetStyle(void* position, int kind, LONG id) override
    {
        auto* n = static_cast<Node*>(position);
        if (!n) return S_FALSE;
        const HRESULT hr = CheckKind(kind);
        if (FAILED(hr)) return hr;
        LONG& slot = n->ids[SlotOf(kind)];
        Unreference(slot);
        slot = id;
        Reference(id);
        return S_OK;
    }

private:
    struct Node {
        tagMEGAPPLINE* outline;
        LONG ids[4];
        Node* previous;
        Node* next;
    };
    ~CStyledOutlineList() override
    {
        Clear();
        if (m_table) m_table->Release();
    }
    void Reference(LONG id)
    {
        if (id != -1 && m_table) m_table->AddRefStyle(id);
    }
    void Unreference(LONG id)
    {
        if (id != -1 && m_table) m_table->ReleaseStyle(id);
    }
    bool Append(tagMEGAPPLINE* outline, const LONG (&ids)[4])
    {
        auto* n = new (std::nothrow) Node{outline, {ids[0], ids[1], ids[2], ids[3]}, m_last, nullptr};
        if (!n) return false;
        for (LONG id : ids) Reference(id);
        (m_last ? m_last->next : m_first) = n;
        m_last = n;
        ++m_count;
        return true;
    }

    IMorStyleTable* m_table = nullptr;
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};

// ---- path builder -------------------------------------------------------------------

class CPathBuilder final : public CRefObject<CPathBuilder, IMorPathBuilder, IID_IMorPathBuilder> {
public:
    STDMETHODIMP MoveTo(LONG x, LONG y) override
    {
        if (!m_points.empty()) EndFigure(FALSE);
        return Push(x, y, 0, false);
    }
    STDMETHODIMP LineTo(LONG x, LONG y) override
    {
        StartIfEmpty();
        return Push(x, y, MPT_LINE, true);
    }
    STDMETHODIMP BezierTo(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) override
    {
        StartIfEmpty();
        const POINT p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
        return PushBeziers(p, 3);
    }
    STDMETHODIMP PolylineTo(const POINT* points, int count) override
    {
        if (count > 0 && !points) return E_INVALIDARG;
        StartIfEmpty();
        for (int i = 0; i < count; ++i)
            if (const HRESULT hr = Push(points[i].x, points[i].y, MPT_LINE, true); FAILED(hr)) return hr;
        return S_OK;
    }
    STDMETHODIMP Polyline(const POINT* points, int count) override
    {
        if (count < 2 || !points) return E_INVALIDARG;
        if (!m_points.empty()) EndFigure(FALSE);
        if (const HRESULT hr = Push(points[0].x, points[0].y, 0, false); FAILED(hr)) return hr;
        return PolylineTo(points + 1, count - 1);
    }
    STDMETHODIMP PolyBezierTo(const POINT* points, int count) override
    {
        StartIfEmpty();
        if (count < 0 || count % 3 != 0 || (count && !points)) return E_INVALIDARG;
        return PushBeziers(points, count);
    }
    STDMETHODIMP PolyBezier(const POINT* points, int count) override
    {
        if (count <= 3 || !points) return E_INVALIDARG;
        if (!m_points.empty()) EndFigure(FALSE);
        if (count % 3 != 1) return E_INVALIDARG;
        if (const HRESULT hr = Push(points[0].x, points[0].y, 0, false); FAILED(hr)) return hr;
        return PushBeziers(points + 1, count - 1);
    }
    STDMETHODIMP EndFigure(BOOL closed) override
    {
        if (m_points.empty()) return S_FALSE;
        const size_t n = m_points.size();
        tagMEGAPLINE figure{new (std::nothrow) POINT[n], new (std::nothrow) INT[n], static_cast<INT>(n),
                            closed ? 1 : 0};
        if (!figure.lpPoints || !figure.lpTypes) {
            delete[] figure.lpPoints;
            delete[] figure.lpTypes;
            return E_OUTOFMEMORY;
        }
        // Each point carries the type of the segment leaving it; the last 100.
        for (size_t j = 0; j < n; ++j) {
            figure.lpPoints[j] = m_points[j];
            figure.lpTypes[j] = j + 1 < n ? m_types[j] : MPT_END;
        }
        try {
            m_figures.push_back(figure);
        } catch (const std::bad_alloc&) {
            delete[] figure.lpPoints;
            delete[] figure.lpTypes;
            return E_OUTOFMEMORY;
        }
        m_points.clear();
        m_types.clear();
        return S_OK;
    }
    STDMETHODIMP EndPath() override
    {
        EndFigure(FALSE);
        if (m_figures.empty()) return S_FALSE;
        auto* outline = new (std::nothrow)
            tagMEGAPPLINE{new (std::nothrow) tagMEGAPLINE[m_figures.size()], static_cast<INT>(m_figures.size())};
        if (outline && !outline->lpLines) {
            delete outline;
            outline = nullptr;
        }
        if (!outline) return E_OUTOFMEMORY;
        for (size_t i = 0; i < m_figures.size(); ++i) outline->lpLines[i] = m_figures[i];
        try {
            m_outlines.push_back(outline);
        } catch (const std::bad_alloc&) {
            delete[] outline->lpLines; // the figures stay pending
            delete outline;
            return E_OUTOFMEMORY;
        }
        m_figures.clear();
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        EndPath();
        if (m_outlines.empty()) return S_FALSE;
        for (tagMEGAPPLINE* o : m_outlines) mtFreeMegaline(o);
        m_outlines.clear();
        return S_OK;
    }
    STDMETHODIMP GetCount(int* out) override
    {
        if (!out) return E_INVALIDARG;
        if (!m_points.empty() || !m_figures.empty()) return E_UNEXPECTED;
        *out = static_cast<int>(m_outlines.size());
        return S_OK;
    }
    STDMETHODIMP Detach(tagMEGAPPLINE** outlines, int count) override
    {
        EndPath();
        if (m_outlines.empty()) return S_FALSE;
        for (size_t i = 0; i < m_outlines.size(); ++i) {
            if (outlines && static_cast<int>(i) < count)
                outlines[i] = m_outlines[i];
            else
                mtFreeMegaline(m_outlines[i]);
        }
        m_outlines.clear();
        return S_OK;
    }
    STDMETHODIMP CreateOutlineList(IMorOutlineList** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        EndPath();
        if (m_outlines.empty()) return S_FALSE;
        IMorOutlineList* list = nullptr;
        if (const HRESULT hr = outlineListCreate(&list); FAILED(hr)) return hr;
        auto* impl = static_cast<COutlineList*>(list);
        size_t moved = 0;
        for (; moved < m_outlines.size(); ++moved)
            if (!impl->Append(m_outlines[moved])) {
                // The list frees what it took; the builder keeps the rest.
                m_outlines.erase(m_outlines.begin(), m_outlines.begin() + static_cast<long>(moved));
                list->Release();
                return E_OUTOFMEMORY;
            }
        m_outlines.clear();
        *out = list;
        return S_OK;
    }

private:
    ~CPathBuilder() override
    {
        Clear();
        for (tagMEGAPLINE& f : m_figures) Delete(f);
    }
    void StartIfEmpty()
    {
        if (m_points.empty()) MoveTo(0, 0);
    }
    // Room for one more, doubling, so that the pushes below cannot throw.
    template <class V>
    static void Grow(V& v)
    {
        if (v.size() == v.capacity()) v.reserve(v.size() < 16 ? 16 : 2 * v.size());
    }
    // The type belongs to the previous point: the segment that leaves it.
    HRESULT Push(LONG x, LONG y, INT type, bool typed)
    {
        try {
            Grow(m_points);
            Grow(m_types);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (typed) m_types.push_back(type);
        m_points.push_back(POINT{x, y});
        return S_OK;
    }
    HRESULT PushBeziers(const POINT* p, int count)
    {
        static const INT kTypes[3] = {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2};
        for (int i = 0; i < count; ++i)
            if (const HRESULT hr = Push(p[i].x, p[i].y, kTypes[i % 3], true); FAILED(hr)) return hr;
        return S_OK;
    }
    std::vector<tagMEGAPPLINE*> m_outlines;
    std::vector<tagMEGAPLINE> m_figures;
    std::vector<POINT> m_points;
    std::vector<INT> m_types;
};

} // namespace

HRESULT outlineListCreate(IMorOutlineList** out)
{
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow) COutlineList();
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

// The class is final, so its exact type is the whole test: a comparison of
// type records instead of a walk of the class graph, on every object drawn.
COutlineList* OwnList(IMorOutlineList* list)
{
    return list && typeid(*list) == typeid(COutlineList) ? static_cast<COutlineList*>(list) : nullptr;
}

} // namespace

namespace kmf {

HRESULT outlineListAddLent(IMorOutlineList* list, const tagMEGAPPLINE* outline)
{
    auto* own = OwnList(list);
    if (!own || !outline) return E_INVALIDARG;
    return own->Append(const_cast<tagMEGAPPLINE*>(outline), true) ? S_OK : E_OUTOFMEMORY;
}

void outlineListOwnLent(IMorOutlineList* list)
{
    if (auto* own = OwnList(list)) own->OwnLent();
}

bool outlineListIsOwn(IMorOutlineList* list)
{
    return OwnList(list) != nullptr;
}

bool outlineListHasLent(IMorOutlineList* list)
{
    const auto* own = OwnList(list);
    return own && own->HasLent();
}

} // namespace kmf

HRESULT outlineSetCreate(IMorStyledOutlineList** out, IUnknown* styleSource)
{
    if (!out) return E_INVALIDARG;
    auto* list = new (std::nothrow) CStyledOutlineList();
    *out = list;
    if (!list) return E_OUTOFMEMORY;
    if (styleSource) list->SetStyleTable(styleSource);
    return S_OK;
}

HRESULT pathBuilderCreate(IMorPathBuilder** out)
{
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow) CPathBuilder();
    return *out ? S_OK : E_OUTOFMEMORY;
}
