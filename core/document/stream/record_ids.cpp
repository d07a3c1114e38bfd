// The visits over the style ids a transport record carries, by record kind, so that a
// stream can renumber them; each offset is checked against the record's size first.
#include "record_ids.h"

#include "kmf/document/table_data.h"
#include "kmf/guids.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/records/text_data.h"

#include <cstring>
#include <new>

namespace kmf::stream {

namespace {

// Walks the style ids inside a record's body and packs a style into a record of its own.
// VisitBodyIds picks the text or the table walk by the record's kind; the header's template calls
// it once the reference pairs are done. Body ids go to the visitor by reference, so a new number
// lands in the record at once. A false from the visitor ends the walk with earlier ids already
// changed, so the record must then be dropped.
constexpr DWORD kIdsHead = sizeof(tagMORTRANSPORTHEADER);
// Where the blocks with ids begin.
constexpr DWORD kTextBlock = sizeof(tagMORSTYLEHEADER);
constexpr DWORD kTableBlock = 68;

bool VisitTextBlock(BYTE* bytes, DWORD size, const std::function<bool(LONG&)>& visit)
{
    // Also keeps size - kTextBlock below from wrapping round.
    if (size < kTextBlock + sizeof(tagMORTEXTDATA)) return false;
    auto* block = reinterpret_cast<tagMORTEXTDATA*>(bytes + kTextBlock);
    // The loops take their counts from the block, so it has to pass validation first.
    if (!kmf::DocNeighbours().TextDataValidate(block, size - kTextBlock)) return false;
    for (DWORD p = 0; p < block->nParagraphs; ++p) {
        tagMORTEXTPARAGRAPH* paragraph = kmf::DocNeighbours().TextDataParagraph(block, p);
        if (!paragraph || !visit(paragraph->nStyle)) return false;
        for (DWORD r = 0; r < paragraph->nRuns; ++r) {
            tagMORTEXTRUN* run = kmf::DocNeighbours().TextDataRun(block, p, r);
            if (!run || !visit(run->nFont)) return false;
        }
    }
    return true;
}

bool VisitTableBlock(BYTE* bytes, DWORD size, const std::function<bool(LONG&)>& visit)
{
    if (size < kTableBlock + sizeof(tagMORTABLEDATA)) return false;
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(bytes + kTableBlock);
    if (!tableValidatePtr(block, size - kTableBlock)) return false;
    for (DWORD i = 0; i < block->nRows + block->nCols; ++i) {
        tagMORTABLELINE* line = tableLine(block, i);
        if (!line || !visit(line->nPen)) return false;
    }
    for (DWORD r = 0; r < block->nRows; ++r)
        for (DWORD c = 0; c < block->nCols; ++c) {
            tagMORTABLECELL* cell = tableCell(block, r, c);
            if (!cell || !visit(cell->nFill) || !visit(cell->nText) || !visit(cell->nRight) || !visit(cell->nBottom))
                return false;
        }
    return true;
}

} // namespace

bool VisitBodyIds(tagMORTRANSPORTHEADER* record, const std::function<bool(LONG& id)>& visit)
{
    // cbSize is not compared with the buffer here: VisitRecordIdsWith has done that, and a direct
    // caller must do it too.
    const DWORD size = record->cbSize;
    auto* bytes = reinterpret_cast<BYTE*>(record);
    // The blocks are read in place: they need their natural alignment.
    if (reinterpret_cast<uintptr_t>(record) % alignof(DWORD)) return false;
    switch (record->dwKind & TRANSPORT_KIND_MASK) {
    case STYLEREC_TEXT: return VisitTextBlock(bytes, size, visit);
    case OBJREC_TABLE: return VisitTableBlock(bytes, size, visit);
    // Ids in a body that cannot be read cannot be carried.
    default: return false;
    }
}

bool VisitRecordIds(tagMORTRANSPORTHEADER* record, DWORD size, const std::function<bool(LONG& id)>& visit)
{
    return VisitRecordIdsWith(record, size, visit);
}

HRESULT PackStyleRecord(IMorStyleTable* styles, LONG id, std::unique_ptr<DWORD[]>* buffer, UINT* size)
{
    if (!styles || !buffer || !size) return E_INVALIDARG;
    // Cleared before the first call that can fail, so a failed pack leaves no old record behind.
    buffer->reset();
    *size = 0;
    IMorStyle* style = nullptr;
    HRESULT hr = styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle);
    if (FAILED(hr)) return hr;
    if (!style) return E_FAIL;
    CLSID clsid{};
    DWORD kind = 0;
    // If the class cannot be read, kind stays 0 and packing goes on. GetPackSize and Pack must get
    // the same kind for the size to fit.
    if (SUCCEEDED(style->GetClassID(&clsid)) && clsid == CLSID_CBitmapStyle) kind = STYLEPACK_CARRY_IMAGE;
    UINT bytes = 0;
    hr = style->GetPackSize(kind, &bytes);
    if (SUCCEEDED(hr) && bytes < kIdsHead) hr = E_FAIL;
    std::unique_ptr<DWORD[]> made;
    if (SUCCEEDED(hr)) {
        // Rounded up to whole zeroed words: 45 bytes take 12 words, while *size still reports 45.
        // DWORD storage also gives the alignment VisitBodyIds asks for.
        made.reset(new (std::nothrow) DWORD[(bytes + 3) / 4]());
        if (!made) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) hr = style->Pack(kind, bytes, reinterpret_cast<tagMORTRANSPORTHEADER*>(made.get()));
    // Failures since GetStyle are carried in hr to here, so one Release serves them all.
    style->Release();
    if (FAILED(hr)) return hr;
    *buffer = std::move(made);
    *size = bytes;
    return S_OK;
}

} // namespace kmf::stream
