// The record stream's test bench: real documents with every class
// installed, records of every object kind built field by field, a rich
// document made from them, and a sink that keeps every record it gets.
// Shared with the native file's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"

class CKWDoc;
class CAbsObject;

namespace stream_test {

// A record in 4-byte aligned memory; size is what it spans.
struct Bytes {
    std::vector<DWORD> words;
    DWORD size = 0;
    Bytes() = default;
    explicit Bytes(DWORD n) : words((n + 3) / 4 + 1, 0), size(n) {}
    BYTE* data() { return reinterpret_cast<BYTE*>(words.data()); }
    const BYTE* data() const { return reinterpret_cast<const BYTE*>(words.data()); }
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(data()); }
    const tagMORTRANSPORTHEADER* head() const { return reinterpret_cast<const tagMORTRANSPORTHEADER*>(data()); }
    template <class T>
    T& at(DWORD offset)
    {
        return *reinterpret_cast<T*>(data() + offset);
    }
    std::string str() const { return std::string(reinterpret_cast<const char*>(data()), size); }
    DWORD kind() const { return head()->dwKind & TRANSPORT_KIND_MASK; }
};

// Keeps a copy of every record (its whole extent).
class CollectingSink final : public IMorRecordSink {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR flags, void* context) override;

    std::vector<Bytes> records;
    std::vector<void*> contexts;
    // Answered for the record of this number (counted from 0), else 1.
    int failAt = -1;
    HRESULT failWith = E_FAIL;

    std::vector<DWORD> Kinds() const;
    // All records end to end.
    std::string Joined() const;
};

// Installs the classes of styles, fonts and objects once, and the links of
// undo, layers, guidelines and named views.
void InstallEverything();

// A new document with its model (pages ordinary pages, a base layer, the
// margin lines).
IMorDocument* NewDocument(ULONG pages, BOOL marginGuidelines = TRUE);
CKWDoc* ModelOf(IMorDocument* document);

// Record builders (kind, frame 0,0 - right,bottom and the given references).
using Refs = std::vector<std::pair<LONG, DWORD>>;
Bytes ObjectRecord(DWORD kind, DWORD fixed, DWORD variable, const Refs& refs = {});
Bytes RectRecord(LONG left, LONG top, LONG right, LONG bottom, const Refs& refs = {});
Bytes EllipseRecord(LONG right, LONG bottom, const Refs& refs = {});
Bytes StarRecord(const Refs& refs = {});
Bytes PolygonRecord(const Refs& refs = {});
Bytes CurveRecord(POINT a, POINT b, const Refs& refs = {});
Bytes BitmapRecord(const Refs& refs);
Bytes TableRecord(DWORD rows, DWORD cols, LONG cellFill, LONG linePen, const Refs& refs = {}, LONG cellText = -1);
Bytes BlendRecord(int steps);
Bytes GroupRecord(DWORD kind);

// The objects of one page, in layer and list order.
std::vector<CAbsObject*> ObjectsOf(IMorDocument* document, int page);
// What an object writes of itself.
Bytes DataOf(CAbsObject* node);

// Every record of a document's export walk.
std::vector<Bytes> Export(IMorDocument* document);
// The records read into document by a whole-document reader.
HRESULT Load(IMorDocument* document, const std::vector<Bytes>& records);

// A document with two pages, a second layer, guidelines, a named view, two
// palettes, styles of every kind (arrows in a pen, a bitmap in a bitmap
// fill, shadow, transparency) and objects of every kind, groups and a blend.
IMorDocument* RichDocument();

} // namespace stream_test
