// Transport records of objects and styles built field by field, the style
// API's creation of a style from one, and a sink that keeps every record it
// is sent: shared by the tests, benchmarks and fuzz targets that build real
// documents. Only the core library's exported functions are called, so the
// code serves programs that link KMF40.dll as well as those that link its
// objects; nothing here asserts (fuzz targets use it too).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kmf/document/record_stream.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/record_sink_adapter.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/text/text_data.h"

namespace test_docs {

// A record in 4-byte aligned, zeroed memory (one spare word behind it);
// size is what it spans.
struct Record {
    std::vector<DWORD> words;
    DWORD size = 0;

    Record() = default;
    explicit Record(DWORD n) : words((n + 3) / 4 + 1, 0), size(n) {}
    BYTE* data() { return reinterpret_cast<BYTE*>(words.data()); }
    const BYTE* data() const { return reinterpret_cast<const BYTE*>(words.data()); }
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(data()); }
    const tagMORTRANSPORTHEADER* head() const { return reinterpret_cast<const tagMORTRANSPORTHEADER*>(data()); }
    template <class T>
    T& at(DWORD offset)
    {
        return *reinterpret_cast<T*>(data() + offset);
    }
    template <class T>
    const T& at(DWORD offset) const
    {
        return *reinterpret_cast<const T*>(data() + offset);
    }
    std::string str() const { return std::string(reinterpret_cast<const char*>(data()), size); }
    DWORD kind() const { return head()->dwKind & TRANSPORT_KIND_MASK; }
    bool operator==(const Record& other) const { return str() == other.str(); }
};

// Runs a pack function twice: for the size, then into a record of it; an
// empty record when the two disagree.
template <class F>
Record Packed(F&& pack)
{
    const UINT size = pack(nullptr, 0u);
    Record r(size);
    if (pack(r.data(), size) != size) return Record();
    return r;
}

// Style references of a record: (id, kind) pairs.
using Refs = std::vector<std::pair<LONG, DWORD>>;

// A record of the kind: the header, fixed + variable body bytes (zero), then
// the reference arrays (ids, then kinds).
inline Record ObjectRecord(DWORD kind, DWORD fixed, DWORD variable = 0, const Refs& refs = {})
{
    const DWORD n = static_cast<DWORD>(refs.size());
    const DWORD body = fixed + variable;
    Record r(body + 8 * n);
    r.head()->cbSize = body + 8 * n;
    r.head()->dwKind = kind;
    r.head()->nRefs = n;
    r.head()->dwRefIds = n ? body : 0;
    r.head()->dwRefSlots = n ? body + 4 * n : 0;
    r.head()->nRecordId = -1;
    for (DWORD i = 0; i < n; ++i) {
        r.at<LONG>(body + 4 * i) = refs[i].first;
        r.at<DWORD>(body + 4 * n + 4 * i) = refs[i].second;
    }
    return r;
}

// The frame section of an object record: size and the four corners.
inline void PutFrame(Record& r, LONG width, LONG height, const POINT (&corners)[4])
{
    r.at<LONG>(28) = width;
    r.at<LONG>(32) = height;
    std::memcpy(r.data() + 36, corners, sizeof corners);
}

// An axis-parallel frame.
inline void PutFrame(Record& r, LONG left, LONG top, LONG right, LONG bottom)
{
    const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    PutFrame(r, right - left, bottom - top, corners);
}

// A mega pack of one open or closed line (free it with mpplMegaPackFree).
inline tagMEGAPACK* LinePack(const std::vector<POINT>& points, bool closed)
{
    const DWORD n = static_cast<DWORD>(points.size());
    tagMEGAPACK* pack = mpplMegaPackAlloc(1, n);
    if (!pack) return nullptr;
    mpplMegaPackAlloc_AssignPline(pack, 0, n);
    POINT* pts = mpplMegaPackLinePoints(pack, 0);
    INT* types = mpplMegaPackLineTypes(pack, 0);
    for (DWORD i = 0; i < n; ++i) {
        pts[i] = points[i];
        types[i] = i + 1 < n ? MPT_LINE : MPT_END;
    }
    mpplMegaPackLine(pack, 0)->bClosed = closed ? 1 : 0;
    return pack;
}

// A curve record of the lines given (each closed as its flag says: a closed
// line ends on its first point), framed by their bounds; an empty record
// when a line is empty or the pack cannot be made.
inline Record OutlineRecord(const std::vector<std::vector<POINT>>& lines, const std::vector<bool>& closed,
                            const Refs& refs = {})
{
    std::vector<std::vector<POINT>> points;
    std::vector<std::vector<INT>> types;
    RECT box{};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<POINT> p = lines[i];
        if (p.empty()) return Record();
        if (closed[i] && !(p.front().x == p.back().x && p.front().y == p.back().y)) p.push_back(p.front());
        if (i == 0) box = RECT{p[0].x, p[0].y, p[0].x, p[0].y};
        for (const POINT& q : p) {
            box.left = std::min(box.left, q.x);
            box.top = std::min(box.top, q.y);
            box.right = std::max(box.right, q.x);
            box.bottom = std::max(box.bottom, q.y);
        }
        std::vector<INT> ty(p.size(), MPT_LINE);
        ty.back() = MPT_END;
        points.push_back(std::move(p));
        types.push_back(std::move(ty));
    }
    std::vector<tagMEGAPLINE> view;
    for (size_t i = 0; i < lines.size(); ++i)
        view.push_back(
            tagMEGAPLINE{points[i].data(), types[i].data(), static_cast<INT>(points[i].size()), closed[i] ? 1 : 0});
    tagMEGAPPLINE mppl{view.data(), static_cast<INT>(view.size())};
    tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(&mppl);
    if (!pack) return Record();
    Record r = ObjectRecord(OBJREC_OUTLINE, 68, pack->cbSize, refs);
    PutFrame(r, box.left, box.top, box.right, box.bottom);
    std::memcpy(r.data() + 68, pack, pack->cbSize);
    mpplMegaPackFree(pack);
    return r;
}

// An open curve record of one line.
inline Record OutlineRecord(const std::vector<POINT>& line, const Refs& refs = {})
{
    return OutlineRecord(std::vector<std::vector<POINT>>{line}, std::vector<bool>{false}, refs);
}

// A text data style record (kind 61 with ids in its body) of one paragraph
// of one run: the paragraph's style and the run's font as given (-1: none).
inline Record TextRecord(const std::u16string& chars, LONG paragraph = -1, LONG font = -1)
{
    const DWORD n = static_cast<DWORD>(chars.size());
    tagMORTEXTDATA* block = textDataAlloc(1, 1, n);
    if (!block) return Record();
    textDataAlloc_AssignParagraph(block, 0, 1);
    textDataAlloc_AssignStage(block, 0, 0, n);
    textDataParagraph(block, 0)->nStyle = paragraph;
    tagMORTEXTRUN* run = textDataRun(block, 0, 0);
    run->nFont = font;
    if (WCHAR* c = textDataChars(block, run)) std::copy(chars.begin(), chars.end(), c);
    Record r(sizeof(tagMORSTYLEHEADER) + block->cbSize);
    r.head()->cbSize = r.size;
    r.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    r.head()->nRecordId = -1;
    std::memcpy(r.data() + sizeof(tagMORSTYLEHEADER), block, block->cbSize);
    textDataFree(block);
    return r;
}

// The style API's creation: a private style of the table, the record
// applied, then published (and perhaps folded into an equal one). -1 when a
// step fails; applied, when given, receives what Apply answered.
inline LONG CreateStyle(IMorStyleTable* table, REFCLSID clsid, const Record& record, HRESULT* applied = nullptr)
{
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (FAILED(table->CreateStyle(clsid, &id, &style))) return -1;
    const HRESULT hr = style->Apply(record.head());
    if (applied) *applied = hr;
    style->Release();
    if (FAILED(hr)) {
        table->ReleaseStyle(id);
        return -1;
    }
    LONG published = -1;
    return SUCCEEDED(table->EditStyle(id, &published, nullptr, FALSE)) ? published : -1;
}

// The use count of a style of the table; 0 when there is no such style.
inline LONG UseCount(IMorStyleTable* table, LONG id)
{
    IMorStyle* style = nullptr;
    if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style) return 0;
    const LONG uses = style->GetUseCount();
    style->Release();
    return uses;
}

// Keeps a copy of every record it is sent (the record's whole extent) and
// the context it came with.
class CollectingSink final : public KmfRecordSinkAdapter {
public:
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void* context) override
    {
        const int index = static_cast<int>(records.size());
        Record copy(KmfRecordExtent(record));
        std::memcpy(copy.data(), record, copy.size);
        records.push_back(std::move(copy));
        contexts.push_back(context);
        return index == failAt ? failWith : S_FALSE;
    }

    std::vector<DWORD> Kinds() const
    {
        std::vector<DWORD> kinds;
        for (const Record& r : records) kinds.push_back(r.kind());
        return kinds;
    }
    // All records end to end.
    std::string Joined() const
    {
        std::string all;
        for (const Record& r : records) all += r.str();
        return all;
    }

    std::vector<Record> records;
    std::vector<void*> contexts;
    // Answered for the record of this number (counted from 0), else 1.
    int failAt = -1;
    HRESULT failWith = E_FAIL;
};

} // namespace test_docs
