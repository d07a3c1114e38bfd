// The blend: a group of three outline members (start shape, path, end
// shape) whose start node holds the blend parameters. The intermediate
// shapes are generated on demand for drawing, bounds and hit tests.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kmf/internal/geometry/blend.h"
#include "group_object.h"
#include "kinds_classes.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/outline_list.h"
#include "kmf/internal/document/document_neighbours.h"
#include "pen_pack.h"

using namespace kmf::kinds;

// Accepts a block only when its counts, its size word and its stop offset agree, so SetData can
// copy it whole and Ramp can walk the stops without checking again.
BOOL blendValidateData(const tagMORBLENDDATA* block, SIZE_T available)
{
    // The head must be present before cbSize or nStops can be read from it.
    if (!block || available < sizeof(tagMORBLENDDATA)) return FALSE;
    if (block->cbSize > available || block->nStops < 0) return FALSE;
    // A negative count was refused above, so widening it keeps its value, and 16 * stops is then
    // worked out in 64 bits, where it cannot wrap.
    const unsigned long long stops = static_cast<unsigned long long>(block->nStops);
    // Size must match exactly, not just suffice: with 3 stops the block is BLENDDATA_STOPS + 48
    // bytes, and one byte more or less is refused.
    if (block->cbSize != BLENDDATA_STOPS + 16 * stops) return FALSE;
    // Offset 0 marks a block whose stops are not in use. ColourBlock writes such blocks, and Ramp
    // skips their stops whatever nStops says.
    if (block->dwStops == 0) return TRUE;
    // Together with the size test above this leaves BLENDDATA_STOPS as the one nonzero offset that
    // passes: a larger one would push the last stop past cbSize.
    return block->dwStops >= BLENDDATA_STOPS && block->dwStops % 4 == 0 && block->dwStops + 16 * stops <= block->cbSize
               ? TRUE
               : FALSE;
}

namespace {

constexpr UINT kUndoBlendParameters = 2234;

// One outline member: its outline record without style references, opened
// as a poly-polyline, and its fill and pen.
struct Member {
    // Held as DWORDs so the record starts on a 4-byte boundary when it is read through the header
    // and pack structures.
    std::vector<DWORD> record;
    tagMEGAPPLINE view{nullptr, 0};
    // -1 stands for no style, and Fetch leaves it in place when GetStyleId writes nothing.
    LONG fill = -1;
    LONG pen = -1;
    Member() = default;
    // Copying is barred because two copies would both close the same view.
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    // The destructor body runs before the fields are destroyed, so the view is closed while its
    // record still exists.
    ~Member() { mpplMegaPackCloseMPPL(&view); }
};

// The object itself stores only the parameter block; the three shapes are read afresh from the
// group's members whenever they are needed. CollectMembers opens them, Styles and Ramp add fills,
// pens and colours, and the result goes to the draw context, the hit test or GenerateBlendSteps.
// That generator hands each shape to a callback, which either unites bounds or makes a curve. A
// blend without exactly three outline members draws nothing and is never hit.
class CBlendObject final : public CGroupObject {
public:
    // Matches the malloc in SetData and OnUICommand, the two places that fill m_pData.
    ~CBlendObject() override { std::free(m_pData); }

    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CBlendObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_BLEND; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == OBJREC_BLEND && variant < 0x10000u ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        // A null or too short record and the other kinds go to the group, so only a record with a
        // full header is examined here.
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_BLEND) return CGroupObject::SetData(record);
        if (!RecordFits(record, kHeader + sizeof(tagMORBLENDDATA))) return E_INVALIDARG;
        // The block's own size word is checked against the record, and its
        // stops against the block, before anything is copied.
        const auto* block = reinterpret_cast<const tagMORBLENDDATA*>(Bytes(record) + kHeader);
        if (!blendValidateData(block, record->cbSize - kHeader)) return E_INVALIDARG;
        // Undo is recorded ahead of ApplyStyleRefs and the block swap, since both change the state
        // it has to keep.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        std::free(m_pData);
        m_pData = static_cast<tagMORBLENDDATA*>(std::malloc(block->cbSize));
        if (m_pData) std::memcpy(m_pData, block, block->cbSize);
        NotifyChanged();
        return S_OK;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Kind 0 asks for the object's own record, which is the blend record here.
        if (kind != 0 && kind != OBJREC_BLEND) return CGroupObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        // Steps and Angle fall back to zero without a block, but there is no record to write, so
        // the size query fails. GetData does the same.
        if (!m_pData) return E_FAIL;
        *size = RecordSize(kHeader, m_pData->cbSize, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_BLEND) return CGroupObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        if (!m_pData) return E_FAIL;
        // The size needed is computed just as in GetDataSize, so a buffer of the reported size
        // passes with the same withoutStyleRefs.
        if (!buffer || bufferSize < RecordSize(kHeader, m_pData->cbSize, withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        WriteRecordHeader(buffer, kHeader, m_pData->cbSize, count, OBJREC_BLEND, withoutStyleRefs);
        std::memcpy(Bytes(buffer) + kHeader, m_pData, m_pData->cbSize);
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        if (!rect) return E_INVALIDARG;
        // Three grades of effort: the group's own bounds, a full run of the generator for the
        // exact box, and for other kinds the estimate from StrokeBounds, which generates nothing.
        switch (mode & BOUNDS_KIND_MASK) {
        case BOUNDS_POINTS: return CGroupObject::GetBounds(rect, mode);
        case BOUNDS_EXACT: PutBounds(rect, ExactBounds(), mode); return S_OK;
        default: PutBounds(rect, StrokeBounds(), mode); return S_OK;
        }
    }
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override
    {
        if (!point) return E_INVALIDARG;
        // A cheap rejection before any outline is fetched. With left 100 and tolerance 5, x = 94
        // is refused and x = 95 goes on to the real test.
        const RECT r = StrokeBounds();
        // Widened so that adding the tolerance to an edge near the limits of LONG cannot overflow.
        const long long t = tolerance;
        if (point->x < r.left - t || point->x > r.right + t || point->y < r.top - t || point->y > r.bottom + t)
            return S_FALSE;
        Member members[3];
        if (!CollectMembers(members)) return S_FALSE;
        Styles styles(this, members);
        // HitTestBlend takes a pointer to non-const, so it gets a copy and the caller's point
        // stays as it was.
        POINT p = *point;
        int code = 0;
        // Shapes go in as start, end, path, hence members 0, 2, 1. Draw passes them in member
        // order instead, so the two lists must not be swapped over.
        const int hit =
            HitTestBlend(&members[0].view, &members[2].view, &members[1].view, styles.Fill(0), styles.Fill(1),
                         styles.Pen(0), styles.Pen(1), Steps(), Angle(), &p, tolerance, static_cast<int>(flags), &code);
        if (!hit) return S_FALSE;
        // Written only on a hit; after a miss the caller's value is untouched.
        if (where) *where = code;
        return S_OK;
    }
    STDMETHODIMP Draw(IMorDrawContext* context) override
    {
        if (!context) return S_OK;
        Member members[3];
        // An incomplete blend, for instance one still being loaded, counts as drawn with nothing
        // to show.
        if (!CollectMembers(members)) return S_OK;
        const tagMEGAPPLINE* shapes[3] = {&members[0].view, &members[1].view, &members[2].view};
        // The context gets style ids and not packs, and only those of the start and end; the
        // path's own pen and fill play no part.
        const LONG pens[2] = {members[0].pen, members[2].pen};
        const LONG fills[2] = {members[0].fill, members[2].fill};
        const std::vector<tagFILLSTOP> ramp = Ramp(members);
        context->DrawBlend(shapes, 3, pens, fills, 2, ramp.empty() ? nullptr : ramp.data(),
                           static_cast<int>(ramp.size()), Angle(), Steps());
        return S_OK;
    }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CBlendEditTool;
        return S_OK;
    }
    STDMETHODIMP UpdateUI(IUnknown*, BOOL selected) override
    {
        int row = -1;
        // The blend is told of its selection when its start is the only
        // node yet: its members follow.
        IMorUIManager* bar = PropertyBar(selected, true, &row);
        if (!bar) return S_FALSE;
        // Only the fill ids are needed for the ramp, so the members are asked directly and their
        // outlines are not opened.
        LONG fills[2] = {-1, -1};
        int index = 0;
        ForEachMember([&](CAbsObject* node) {
            if (index == 0 || index == 2) {
                if (IMorObject* object = node->GetObject()) {
                    // Member 0 lands in slot 0 and member 2 in slot 1; member 1, the path, is
                    // passed over.
                    object->GetStyleId(STYLEKIND_FILL, &fills[index / 2]);
                    object->Release();
                }
            }
            ++index;
        });
        const std::vector<tagFILLSTOP> ramp = Ramp(fills[0], fills[1]);
        bar->ExecuteItem(row, DOCBAR_BLEND_STEPS, static_cast<LONG_PTR>(Steps()), 1);
        bar->ExecuteItem(row, DOCBAR_BLEND_ANGLE, FloatItem(Angle()), 1);
        // This count includes the start and end colours: 3 inner stops show as 5. ColourBlock
        // takes the same 2 off again when the list comes back.
        bar->ExecuteItem(row, DOCBAR_BLEND_COLOR_COUNT, static_cast<LONG_PTR>(ramp.size()), 0);
        bar->ExecuteItem(row, DOCBAR_BLEND_COLORS, ramp.empty() ? 0 : reinterpret_cast<LONG_PTR>(ramp.data()), 1);
        bar->Release();
        return S_OK;
    }
    STDMETHODIMP OnUICommand(int event, LONG_PTR, IMorUIManager* bar, int row, int item, int* changed,
                             RECT* repaint) override
    {
        if (!IsPropertyBarCommand(event, bar, row)) return S_FALSE;
        std::vector<BYTE> block;
        switch (item) {
        case DOCBAR_BLEND_STEPS:
        case DOCBAR_BLEND_ANGLE: {
            // The change is made in a copy, so the stored block stays intact for the comparison
            // below and for the undo step.
            block = CurrentBlock();
            auto* head = reinterpret_cast<tagMORBLENDDATA*>(block.data());
            if (item == DOCBAR_BLEND_STEPS)
                head->nSteps = ItemValue(bar, row, item);
            else
                head->fAngle = ItemFloat(bar, row, item);
            break;
        }
        case DOCBAR_BLEND_COLORS: {
            const HRESULT hr = ColourBlock(bar, row, block);
            if (FAILED(hr)) return hr;
            break;
        }
        default: return S_FALSE;
        }
        // The block already there makes no step.
        if (m_pData && m_pData->cbSize == block.size() && std::memcmp(m_pData, block.data(), block.size()) == 0)
            return S_OK;
        // Memory is obtained before anything changes, so running out of it leaves the blend as it
        // was, with no undo step begun.
        auto* made = static_cast<tagMORBLENDDATA*>(std::malloc(block.size()));
        if (!made) return E_OUTOFMEMORY;
        std::memcpy(made, block.data(), block.size());
        // The swap is handed over as a function, so PropertyBarChange can do its own work around
        // it; the stored block must not be replaced outside it.
        PropertyBarChange(kUndoBlendParameters, changed, [&] {
            std::free(m_pData);
            m_pData = made;
            UniteRepaint(repaint, BOUNDS_POINTS);
        });
        return S_OK;
    }
    HRESULT CanRequest(DWORD capability) override { return capability == OBJCAN_TO_CURVES ? S_OK : S_FALSE; }
    HRESULT ConvertToCurves(IUnknown* receiver) override;

private:
    // A blend without a block has 0 steps, the same value that CurrentBlock's zeroed block gives.
    int Steps() const { return m_pData ? m_pData->nSteps : 0; }

    // A copy of the blend data, or an empty block when there is none.
    std::vector<BYTE> CurrentBlock() const
    {
        if (m_pData) {
            const BYTE* at = reinterpret_cast<const BYTE*>(m_pData);
            return std::vector<BYTE>(at, at + m_pData->cbSize);
        }
        // All zero apart from cbSize, which must be right because GetDataSize and GetData take the
        // block's length from it.
        std::vector<BYTE> block(sizeof(tagMORBLENDDATA), 0);
        reinterpret_cast<tagMORBLENDDATA*>(block.data())->cbSize = sizeof(tagMORBLENDDATA);
        return block;
    }

    // Item 122: the bar's colour list (item 123 entries, start colour first,
    // end colour last) as a new block whose stops are the inner entries;
    // steps and angle are kept. Without a list the stops are left empty and
    // the block says it has none. A count below 2 is no list of a start and
    // an end colour.
    HRESULT ColourBlock(IMorUIManager* bar, int row, std::vector<BYTE>& block) const
    {
        const LONG n = ItemValue(bar, row, DOCBAR_BLEND_COLOR_COUNT);
        // The test for less than 2 comes first so that n - 2 is not negative when made unsigned.
        // The upper limit keeps the total size within the 32-bit cbSize.
        if (n < 2 || static_cast<unsigned long long>(n - 2) > (0xFFFFFFFFull - BLENDDATA_STOPS) / 16)
            return E_INVALIDARG;
        const void* list = nullptr;
        // A failed query is treated as no list rather than as an error, so the pointer is cleared
        // in case the call wrote to it.
        if (bar->QueryItem(row, DOCBAR_BLEND_COLORS, reinterpret_cast<LONG_PTR>(&list)) != S_OK) list = nullptr;
        const size_t stops = static_cast<size_t>(n - 2);
        block.assign(BLENDDATA_STOPS + 16 * stops, 0);
        tagMORBLENDDATA head{};
        head.cbSize = static_cast<DWORD>(block.size());
        head.nStops = static_cast<INT>(stops);
        // Without a list the count and the size still cover the stops, and only the offset is 0.
        // Both forms meet the size rule of blendValidateData.
        head.dwStops = list ? BLENDDATA_STOPS : 0;
        head.nSteps = Steps();
        head.fAngle = Angle();
        std::memcpy(block.data(), &head, sizeof head);
        // Skipping 16 bytes drops the start colour, and copying n - 2 entries drops the end
        // colour. With n = 4, entries 1 and 2 are stored; 0 and 3 come from the shapes' fills.
        if (list && stops) std::memcpy(block.data() + BLENDDATA_STOPS, static_cast<const BYTE*>(list) + 16, 16 * stops);
        return S_OK;
    }
    float Angle() const { return m_pData ? m_pData->fAngle : 0.0f; }

    // The fill and pen packs of the start and end shapes, valid while the
    // style table keeps their styles.
    class Styles {
    public:
        Styles(CBlendObject* blend, Member* members) : m_styles(blend->StyleTable())
        {
            for (int i = 0; i < 2; ++i) {
                // Slot 0 is the start shape and slot 1 is member 2, the end shape. Callers of Fill
                // and Pen use these slot numbers, not member numbers.
                const Member& m = members[i == 0 ? 0 : 2];
                m_fills[i].lpFillData = const_cast<tagMORFILLSTYLEDATA*>(blend->FillOf(m.fill, &m_fills[i].wImage));
                blend->GetPenPack(m.pen, &m_pens[i]);
            }
        }
        // Without fill data the answer is null and not an empty pack, so a shape with no fill of
        // the right class counts as unfilled.
        tagFillStylePack* Fill(int i) { return m_fills[i].lpFillData ? &m_fills[i] : nullptr; }
        tagPenStylePack* Pen(int i) { return m_pens[i].get(); }
        IMorStyleTable* Table() const { return m_styles.get(); }

    private:
        // Declared first, so it is set up before the packs and destroyed after them.
        StyleTableRef m_styles;
        tagFillStylePack m_fills[2]{};
        PenPack m_pens[2];
    };

    // A fill of the fill class only: a record may name any style as a fill.
    const tagMORFILLSTYLEDATA* FillOf(LONG id, WORD* image)
    {
        // Cleared at once so the caller has a defined value even when the id turns out not to be a
        // fill.
        if (image) *image = 0;
        StyleTableRef styles(StyleTable());
        // The class is checked before GetFillData, which would otherwise read another kind of
        // style as fill data.
        if (!TypedStyleData(styles.get(), id, CLSID_CFillStyle)) return nullptr;
        LONG bitmap = 0;
        const tagMORFILLSTYLEDATA* data = GetFillData(id, &bitmap);
        if (image) *image = static_cast<WORD>(bitmap);
        return data;
    }

    // The outline members in member order; true when there are exactly
    // three (more are counted, not kept).
    bool CollectMembers(Member* members)
    {
        // Counts outlines, not nodes: members without an object or without outline support are
        // passed over and do not shift the slots.
        int count = 0;
        bool ok = true;
        ForEachMember([&](CAbsObject* node) {
            IMorObject* object = node->GetObject();
            if (!object) return;
            if (object->IsDataKindSupported(OBJREC_OUTLINE, 1) == S_OK) {
                // The bound keeps a fourth outline from being written past the array. It is still
                // counted, so four outlines end with count 4 and a false result. After one failed
                // fetch no more are tried.
                if (count < 3) ok = ok && Fetch(object, members[count]);
                ++count;
            }
            object->Release();
        });
        return ok && count == 3;
    }
    static bool Fetch(IMorObject* object, Member& member)
    {
        DWORD size = 0;
        // The minimum keeps size - kOutlineOffset below from wrapping round and makes sure the
        // pack's head is there.
        if (object->GetDataSize(OBJREC_OUTLINE, &size, TRUE) != S_OK || size < kOutlineRecordMin) return false;
        // Rounded up to whole DWORDs: 50 bytes take 13 words, or 52 bytes.
        member.record.assign((size + 3) / 4, 0);
        auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(member.record.data());
        if (object->GetData(OBJREC_OUTLINE, size, record, TRUE) != S_OK) return false;
        auto* pack = reinterpret_cast<tagMEGAPACK*>(Bytes(record) + kOutlineOffset);
        // The pack must prove to lie inside the record before it is opened, since opening it
        // relies on its counts.
        if (!mpplMegaPackValidateBlock(pack, size - kOutlineOffset)) return false;
        if (!mpplMegaPackOpenMPPL(pack, &member.view)) return false;
        // Style ids are asked for separately because the record was fetched without its style
        // references.
        object->GetStyleId(STYLEKIND_FILL, &member.fill);
        object->GetStyleId(STYLEKIND_PEN, &member.pen);
        return true;
    }
    static constexpr DWORD kOutlineOffset = sizeof(tagMOROUTLINERECORD);
    static constexpr DWORD kOutlineRecordMin = kOutlineOffset + sizeof(tagMEGAPACK);

    // Start colour, the inner stops, end colour: only between two solid fills.
    std::vector<tagFILLSTOP> Ramp(Member* members) { return Ramp(members[0].fill, members[2].fill); }
    std::vector<tagFILLSTOP> Ramp(LONG startFill, LONG endFill)
    {
        std::vector<tagFILLSTOP> ramp;
        const tagMORFILLSTYLEDATA* start = FillOf(startFill, nullptr);
        const tagMORFILLSTYLEDATA* end = FillOf(endFill, nullptr);
        // A gradient, bitmap or missing fill at either end gives an empty ramp. Otherwise the ramp
        // has at least two entries, so empty clearly means no colour ramp.
        if (!start || !end || start->nType != FILL_SOLID || end->nType != FILL_SOLID) return ramp;
        ramp.push_back(tagFILLSTOP{start->solid, 0.0f});
        // The offset decides, not nStops, because a block may count stops and still say that it
        // has none.
        if (m_pData && m_pData->dwStops) {
            const BYTE* stops = reinterpret_cast<const BYTE*>(m_pData) + m_pData->dwStops;
            for (int i = 0; i < m_pData->nStops; ++i) {
                tagFILLSTOP stop;
                std::memcpy(&stop, stops + 16 * i, sizeof stop);
                ramp.push_back(stop);
            }
        }
        ramp.push_back(tagFILLSTOP{end->solid, 1.0f});
        return ramp;
    }

    // The path's bounds widened by half the larger shape's larger side.
    RECT StrokeBounds()
    {
        std::vector<RECT> bounds;
        IMorStyleTable* styles = StyleTable();
        ForEachMember([&](CAbsObject* node) {
            RECT r{0, 0, 0, 0};
            node->GetBounds(styles, &r, BOUNDS_PEN);
            bounds.push_back(r);
        });
        if (styles) styles->Release();
        // Every member counts here, not just outlines. The zero rectangle may still let a point
        // near the origin through HitTest's first check, but CollectMembers then refuses it.
        if (bounds.size() != 3) return RECT{0, 0, 0, 0};
        auto width = [](const RECT& r) { return r.right - r.left; };
        auto height = [](const RECT& r) { return r.bottom - r.top; };
        const LONG w = std::max(width(bounds[0]), width(bounds[2]));
        const LONG h = std::max(height(bounds[0]), height(bounds[2]));
        // With shapes of 40 x 60 and 100 x 20, w is 100 and h is 60, so e is 51. The extra 1 makes
        // up for the half lost when an odd side is divided.
        const LONG e = std::max(w, h) / 2 + 1;
        const RECT& path = bounds[1];
        return RECT{path.left - e, path.top - e, path.right + e, path.bottom + e};
    }

    // Callback for GenerateBlendSteps; user is the RECT that ExactBounds is building up.
    static int UniteStep(tagMEGAPPLINE* shape, tagFillStylePack*, tagPenStylePack* pen, void* user)
    {
        RECT r{0, 0, 0, 0};
        GetMPPLineBoundsPerfect(shape, pen, &r);
        // An empty rectangle is left out, so a shape without extent cannot affect the union.
        if (!IsEmptyRect(r)) PutBounds(static_cast<RECT*>(user), r, BOUNDS_UNITE);
        return 1;
    }
    RECT ExactBounds()
    {
        RECT running{0, 0, 0, 0};
        Member members[3];
        if (!CollectMembers(members)) return running;
        Styles styles(this, members);
        const std::vector<tagFILLSTOP> ramp = Ramp(members);
        // A missing ramp is passed as null with count -1, and ConvertToCurves does the same. Both
        // runs use the same inputs, so the exact bounds describe the shapes that conversion makes.
        GenerateBlendSteps(&members[0].view, &members[2].view, &members[1].view, styles.Fill(0), styles.Fill(1),
                           styles.Pen(0), styles.Pen(1), Steps(), Angle(), ramp.empty() ? nullptr : ramp.data(),
                           ramp.empty() ? -1 : static_cast<int>(ramp.size()), &UniteStep, &running);
        return running;
    }

    // Owned, allocated with malloc, and null until data is set. Its cbSize covers the head and the
    // stops, which lie in the same allocation.
    tagMORBLENDDATA* m_pData = nullptr;
};

// A published style made from a record the way the style API makes one;
// -1 when a step fails. The caller owns the creation's use.
LONG MakeStyle(IMorStyleTable* styles, REFCLSID clsid, const std::vector<DWORD>& record)
{
    // Two ids: made belongs to the style under construction, id to the published one that is
    // returned.
    LONG made = -1, id = -1;
    IMorStyle* style = nullptr;
    // An empty record is how Packed reports failure, so callers can pass its result on unchecked.
    if (record.empty() || FAILED(styles->CreateStyle(clsid, &made, &style)) || !style) return -1;
    const HRESULT hr = style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    style->Release();
    if (FAILED(hr) || FAILED(styles->EditStyle(made, &id, nullptr, FALSE))) {
        // The unfinished style is given back on failure, so nothing is left in the table.
        styles->ReleaseStyle(made);
        return -1;
    }
    return id;
}

// Calls the packer twice, first with no buffer to learn the size and then to fill it. A zero size
// or a second answer that differs yields an empty vector.
template <class Pack>
std::vector<DWORD> Packed(Pack&& pack)
{
    const UINT size = pack(nullptr, 0u);
    std::vector<DWORD> words((size + 3) / 4);
    if (!size || pack(words.data(), size) != size) words.clear();
    return words;
}

// What the conversion hands each generated shape to.
struct Conversion {
    // Both pointers are borrowed: ConvertToCurves holds the references until the generator has
    // returned.
    IMorStyleTable* styles;
    IMorStyledOutlineList* receiver;
    // The arrow styles of the start and end pens, by the outlines that the
    // generator passes on.
    const tagFMEGAPPLINE* arrows[4];
    // Parallel to arrows: 0 and 1 are the start pen's two arrows, 2 and 3 the end pen's.
    LONG arrowIds[4];
};

LONG ArrowIdOf(const Conversion& c, const tagFMEGAPPLINE* outline)
{
    for (int i = 0; i < 4; ++i)
        if (outline && c.arrows[i] == outline) return c.arrowIds[i];
    return -1;
}

LONG FillFor(IMorStyleTable* styles, const tagFillStylePack* fill)
{
    const tagMORFILLSTYLEDATA* data = fill ? fill->lpFillData : nullptr;
    // No fill and a failed style both come out as -1, so the curve is still made, just without
    // that style.
    if (!data) return -1;
    switch (data->nType) {
    case FILL_SOLID:
        return MakeStyle(styles, CLSID_CFillStyle, Packed([&](void* b, UINT n) {
                             return kmf::DocNeighbours().StylePackSolidFill(b, n, data->solid.crValue, STYLEREC_FILL,
                                                                            FALSE);
                         }));
    case FILL_BITMAP: {
        const LONG image =
            MakeStyle(styles, CLSID_CBitmapStyle, Packed([&](void* b, UINT n) {
                          return kmf::DocNeighbours().StylePackBitmap(b, n, static_cast<short>(fill->wImage));
                      }));
        // The fill record names the bitmap style by id, so without the bitmap there is nothing to
        // build.
        if (image == -1) return -1;
        const LONG id = MakeStyle(styles, CLSID_CFillStyle, Packed([&](void* b, UINT n) {
                                      return kmf::DocNeighbours().StylePackBitmapFill(
                                          b, n, data->bitmap.bTiled, data->bitmap.nTileWidth, data->bitmap.nTileHeight,
                                          image, STYLEREC_FILL, FALSE);
                                  }));
        // This function's own use of the bitmap ends here, whether or not the fill was made.
        styles->ReleaseStyle(image);
        return id;
    }
    default:
        if (data->nType < 2 || data->nType > 7) return -1;
        int count = 0;
        const tagFILLSTOP* stops = GetFillStops(data, &count);
        return MakeStyle(styles, CLSID_CFillStyle, Packed([&](void* b, UINT n) {
                             return kmf::DocNeighbours().StylePackGradientFill(
                                 b, n, data->nType, data->gradient.fCenterX, data->gradient.fCenterY,
                                 data->gradient.fAngle, data->gradient.nSteps, static_cast<UINT>(count), stops,
                                 STYLEREC_FILL, FALSE);
                         }));
    }
}

int ConvertStep(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user)
{
    auto& c = *static_cast<Conversion*>(user);
    // The generator's shape is only lent to the callback, while the receiver keeps what it is
    // given, so a duplicate is handed over.
    tagMEGAPPLINE* copy = mtDuplicateMegaline(shape);
    // A shape that cannot be copied is left out, and the return value is the same as for a
    // converted one.
    if (!copy) return 1;
    const LONG fillId = FillFor(c.styles, fill);
    LONG penId = -1;
    if (pen && pen->lpPenData) {
        const tagMORPENSTYLEDATA& p = *pen->lpPenData;
        penId = MakeStyle(c.styles, CLSID_CPenStyle, Packed([&](void* b, UINT n) {
                              // The pen pack carries arrow outlines and the new record needs style
                              // ids, so ArrowIdOf translates them back.
                              return kmf::DocNeighbours().StylePackPen(
                                  b, n, p.dwPattern[0], p.dwPattern[1], p.nWidth, p.color.value, p.nJoin, p.nCap,
                                  p.nMiter, p.dwReserved1, p.fNibAngle, p.fNibProportion,
                                  ArrowIdOf(c, pen->lpStartArrow), ArrowIdOf(c, pen->lpEndArrow), 0);
                          }));
    }
    const LONG ids[2] = {fillId, penId};
    const int kinds[2] = {OUTLINESTYLE_FILL, OUTLINESTYLE_PEN};
    c.receiver->Add(copy, 2, ids, kinds); // the receiver owns the copy
    // The new curve holds its own uses.
    if (fillId != -1) c.styles->ReleaseStyle(fillId);
    // The test skips -1, which is no style and has no use to give back.
    if (penId != -1) c.styles->ReleaseStyle(penId);
    return 1;
}

HRESULT CBlendObject::ConvertToCurves(IUnknown* receiver)
{
    if (!receiver) return E_INVALIDARG;
    IMorStyledOutlineList* list = nullptr;
    HRESULT hr = receiver->QueryInterface(IID_IMorStyledOutlineList, reinterpret_cast<void**>(&list));
    // A success code with a null pointer is also refused, so list is usable from here on.
    if (FAILED(hr) || !list) return FAILED(hr) ? hr : E_NOINTERFACE;
    Member members[3];
    // Without three readable outlines nothing is added, and the call still succeeds.
    if (CollectMembers(members)) {
        Styles styles(this, members);
        if (IMorStyleTable* table = styles.Table()) {
            Conversion c{table, list, {}, {}};
            for (int i = 0; i < 2; ++i) {
                const LONG pen = members[i == 0 ? 0 : 2].pen;
                tagPenStylePack* pack = styles.Pen(i);
                // Pen i fills slots 2 * i and 2 * i + 1, and the ids go into the same slots, which
                // is what ArrowIdOf relies on.
                c.arrows[2 * i] = pack ? pack->lpStartArrow : nullptr;
                c.arrows[2 * i + 1] = pack ? pack->lpEndArrow : nullptr;
                c.arrowIds[2 * i] = StyleRef(table, pen, 0);
                c.arrowIds[2 * i + 1] = StyleRef(table, pen, 1);
            }
            const std::vector<tagFILLSTOP> ramp = Ramp(members);
            GenerateBlendSteps(&members[0].view, &members[2].view, &members[1].view, styles.Fill(0), styles.Fill(1),
                               styles.Pen(0), styles.Pen(1), Steps(), Angle(), ramp.empty() ? nullptr : ramp.data(),
                               ramp.empty() ? -1 : static_cast<int>(ramp.size()), &ConvertStep, &c);
        }
    }
    list->Release();
    return S_OK;
}

} // namespace

namespace kmf {

IUnknown* NewBlendObject()
{
    // The result is null when memory runs out. Going through IMorObject fixes which interface the
    // IUnknown pointer comes from.
    return static_cast<IMorObject*>(new (std::nothrow) CBlendObject());
}

} // namespace kmf
