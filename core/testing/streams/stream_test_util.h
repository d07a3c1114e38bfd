// The record stream's test bench over the shared real documents
// (core/testing/documents): records of every object kind, a rich document
// made from them, export and load. Shared with the native file's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/records/document.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"
#include "real_documents.h"
#include "test_records.h"

class CKWDoc;
class CAbsObject;
struct IMorCommandProcessor;

namespace stream_test {

using Bytes = test_docs::Record;
using Refs = test_docs::Refs;
using test_docs::CollectingSink;
using test_docs::ModelOf;
using test_docs::ObjectRecord;

// Installs the classes of styles, fonts and objects once, and the links of
// undo, layers, guidelines and named views.
void InstallEverything();

// A new document with its model (pages ordinary pages, a base layer, the
// margin lines).
IMorDocument* NewDocument(ULONG pages, BOOL marginGuidelines = TRUE);

// Record builders (kind, frame 0,0 - right,bottom and the given references).
Bytes RectRecord(LONG left, LONG top, LONG right, LONG bottom, const Refs& refs = {});
Bytes EllipseRecord(LONG right, LONG bottom, const Refs& refs = {});
Bytes StarRecord(const Refs& refs = {});
Bytes PolygonRecord(const Refs& refs = {});
Bytes CurveRecord(POINT a, POINT b, const Refs& refs = {});
Bytes BitmapRecord(const Refs& refs);
Bytes TableRecord(DWORD rows, DWORD cols, LONG cellFill, LONG linePen, const Refs& refs = {}, LONG cellText = -1);
Bytes BlendRecord(int steps);
Bytes GroupRecord(DWORD kind);
// The record (kind 1) that sends the objects after it to a page.
Bytes PageTargetRecord(DWORD page);

// Runs records with the document's own style ids through a command
// processor of the document, every page and guideline taken.
class Feeder {
public:
    explicit Feeder(IMorDocument* document);
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;
    HRESULT Run(Bytes record);

private:
    IMorCommandProcessor* m_processor = nullptr;
    void* m_context = nullptr;
};

// The record (kind 1) that sends what follows to a page and layer, a layer
// record, and a guideline list of the current page.
Bytes PositionRecord(int page, int layer);
Bytes LayerRecord(const std::string& name, DWORD flags);
Bytes GuidelinesRecord(const std::vector<tagMORGUIDELINE>& lines);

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
