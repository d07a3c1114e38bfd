/*
 * Builds records in memory, plays them into documents, and reads the documents back for the stream
 * tests. The record makers write fields at fixed byte offsets and return the bytes. Those bytes
 * reach a document either through Load, which passes a whole list to a record reader, or through a
 * Feeder, which executes them one at a time in a context kept between calls. Export, ObjectsOf and
 * DataOf go the other way, from document to records, nodes and object data. RichDocument joins the
 * pieces: styles first, because records name them by id, then a sequence of records whose order
 * decides where things land.
 */
#include "stream_test_util.h"

#include "kmf/internal/document/command_processor.h"
#include "kmf/document/doc_page.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/record_stream.h"
#include "kmf/document/table_data.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"

#include <cstring>

namespace stream_test {

// ASSERT_TRUE leaves just this function when it fails; the calling test carries on unless it
// checks for the failure itself.
void InstallEverything()
{
    ASSERT_TRUE(test_docs::InstallDocumentClasses());
}

// A failure is recorded but does not stop the test, so callers must still handle null, as
// RichDocument does.
IMorDocument* NewDocument(ULONG pages, BOOL marginGuidelines)
{
    IMorDocument* doc = test_docs::NewDocument(pages, marginGuidelines);
    EXPECT_NE(doc, nullptr);
    return doc;
}

using test_docs::PutFrame;

Bytes RectRecord(LONG left, LONG top, LONG right, LONG bottom, const Refs& refs)
{
    Bytes r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, refs);
    PutFrame(r, left, top, right, bottom);
    r.at<DWORD>(68) = RECTCORNER_SHARP;
    return r;
}

// The frame always starts at the origin, so width and height are enough as arguments.
Bytes EllipseRecord(LONG right, LONG bottom, const Refs& refs)
{
    Bytes r = ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, refs);
    PutFrame(r, 0, 0, right, bottom);
    r.at<float>(68) = 0.5f;
    r.at<float>(72) = 2.0f;
    r.at<LONG>(76) = 1;
    return r;
}

// Three profile points take 24 bytes from offset 84 and their types 12 bytes from 84 + 24 = 108,
// which makes the 36 trailing bytes asked for. The fields at 76 and 80 must match the places the
// two copies go to.
Bytes StarRecord(const Refs& refs)
{
    const tagFPOINT points[3] = {{0.5f, 0.0f}, {0.6f, 0.4f}, {0.5f, 0.5f}};
    const INT types[3] = {0, 0, 0};
    const DWORD m = 3;
    Bytes r = ObjectRecord(OBJREC_STAR, sizeof(tagMORSTARRECORD), 12 * m, refs);
    PutFrame(r, 0, 0, 1000, 1000);
    r.at<LONG>(68) = 5;
    r.at<LONG>(72) = static_cast<LONG>(m);
    r.at<DWORD>(76) = 84;
    r.at<DWORD>(80) = 84 + 8 * m;
    std::memcpy(r.data() + 84, points, sizeof points);
    std::memcpy(r.data() + 84 + 8 * m, types, sizeof types);
    return r;
}

Bytes PolygonRecord(const Refs& refs)
{
    Bytes r = ObjectRecord(OBJREC_POLYGON, sizeof(tagMORPOLYGONRECORD), 0, refs);
    PutFrame(r, 0, 0, 1000, 1000);
    r.at<LONG>(68) = 0;
    r.at<LONG>(72) = 6;
    r.at<float>(76) = 0.5f;
    return r;
}

Bytes CurveRecord(POINT a, POINT b, const Refs& refs)
{
    return test_docs::OutlineRecord({a, b}, refs);
}

Bytes BitmapRecord(const Refs& refs)
{
    Bytes r = ObjectRecord(OBJREC_BITMAP, sizeof(tagMORBITMAPOBJRECORD), 0, refs);
    PutFrame(r, 100, 100, 500, 400);
    return r;
}

Bytes TableRecord(DWORD rows, DWORD cols, LONG cellFill, LONG linePen, const Refs& refs, LONG cellText)
{
    const DWORD size = tableSizeOfTableData(rows, cols);
    std::vector<DWORD> words(size / 4);
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(words.data());
    tableAlloc_Init(block, rows, cols);
    for (DWORD i = 0; i < rows + cols; ++i)
        *tableLine(block, i) = {i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, i == 0 ? linePen : -1, 1.0f};
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < cols; ++c)
            *tableCell(block, r, c) = {TABLECELL_VALIGN_MIDDLE, cellFill, r == 0 && c == 0 ? cellText : -1, -1, -1};
    Bytes r = ObjectRecord(OBJREC_TABLE | TRANSPORT_BODY_IDS, 68, size, refs);
    PutFrame(r, 0, 0, 3000, 2000);
    std::memcpy(r.data() + 68, words.data(), size);
    return r;
}

// The block size serves twice: as the room after the 28-byte head and as the first field of the
// block. The shapes and the path are separate records that must follow, closed by a group end.
Bytes BlendRecord(int steps)
{
    const DWORD block = BLENDDATA_STOPS;
    Bytes r = ObjectRecord(OBJREC_BLEND, 28, block);
    const tagMORBLENDDATA head{block, 0, 0, 0, steps, 0.0f};
    std::memcpy(r.data() + 28, &head, sizeof head);
    return r;
}

// A bare head with no body, used for group starts and for the ends that close groups and blends.
Bytes GroupRecord(DWORD kind)
{
    return ObjectRecord(kind, 28, 0);
}

// Like PositionRecord, but it sets the page and writes no layer field.
Bytes PageTargetRecord(DWORD page)
{
    Bytes target(36);
    target.head()->cbSize = 36;
    target.head()->dwKind = 1;
    target.head()->nRecordId = -1;
    target.at<DWORD>(28) = page;
    return target;
}

// Walks the page's layers in order and each layer's objects in order into one flat list. A missing
// page gives an empty list. The pointers are the document's own nodes, so they must not be used
// once the document is gone.
std::vector<CAbsObject*> ObjectsOf(IMorDocument* document, int page)
{
    std::vector<CAbsObject*> out;
    CStdNode* node = ModelOf(document)->GetPage(page);
    if (!node) return out;
    for (CStdNode* layer = KDBEGetFirstNode(PageOf(node)->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
        for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n))
            out.push_back(static_cast<CAbsObject*>(KDBEGetData(n)));
    return out;
}

// Asks for the size first, then fetches that many bytes. GetObject hands out a counted reference,
// released before returning. A node without an object is recorded as a failure and gives an empty
// record, which avoids a call through null.
Bytes DataOf(CAbsObject* node)
{
    IMorObject* object = node->GetObject();
    EXPECT_NE(object, nullptr);
    if (!object) return Bytes();
    DWORD size = 0;
    EXPECT_EQ(object->GetDataSize(0, &size, FALSE), S_OK);
    Bytes r(size);
    EXPECT_EQ(object->GetData(0, size, r.head(), FALSE), S_OK);
    object->Release();
    return r;
}

std::vector<Bytes> Export(IMorDocument* document)
{
    CollectingSink sink;
    EXPECT_EQ(ExportDocumentRecords(&sink, &sink, document), S_OK);
    return sink.records;
}

// Stops at the first record that fails. The reader is finished in that case too, but its result is
// dropped so that the caller sees the error of the record. When all records pass, the result of
// finishing is the answer, so a late failure is not lost.
HRESULT Load(IMorDocument* document, const std::vector<Bytes>& records)
{
    IMorRecordSink* reader = nullptr;
    HRESULT hr = KmfCreateRecordReader(document, RECORDREADER_WHOLE_DOCUMENT, &reader);
    if (FAILED(hr)) return hr;
    for (const Bytes& r : records) {
        const HRESULT one = KmfReadRecord(reader, r.data(), r.size);
        if (FAILED(one)) {
            KmfFinishRecordReader(reader);
            return one;
        }
    }
    return KmfFinishRecordReader(reader);
}

// Both options are set before any record runs, so that records for all pages and guideline records
// are taken.
Feeder::Feeder(IMorDocument* document)
{
    EXPECT_EQ(kmf::stream::CreateCommandProcessor(document, &m_processor), S_OK);
    EXPECT_EQ(m_processor->CreateContext(&m_context, 0), S_OK);
    m_processor->SetContextOption(m_context, kmf::stream::CMDOPT_TAKE_EVERY_PAGE, 1);
    m_processor->SetContextOption(m_context, kmf::stream::CMDOPT_TAKE_GUIDELINES, 1);
}

// The context is freed through the processor, so this has to come before the processor is
// released.
Feeder::~Feeder()
{
    EXPECT_EQ(m_processor->FreeContext(m_context), S_OK);
    m_processor->Release();
}

// The record is taken by value because Execute gets a writable head; a caller's own record stays
// as it was. The shared context carries the position from one call to the next.
HRESULT Feeder::Run(Bytes record)
{
    return m_processor->Execute(record.head(), 0, m_context);
}

// Run before the records it is meant for: those that follow go to this page and layer. Page 0 is
// the master page.
Bytes PositionRecord(int page, int layer)
{
    Bytes r(36);
    r.head()->cbSize = 36;
    r.head()->dwKind = 1;
    r.head()->nRecordId = -1;
    r.at<LONG>(28) = page;
    r.at<LONG>(32) = layer;
    return r;
}

// The size counts the name's closing zero: "Notes" adds 6 bytes to the fixed head.
Bytes LayerRecord(const std::string& name, DWORD flags)
{
    Bytes r(kLayerRecordHead + static_cast<DWORD>(name.size()) + 1);
    r.head()->cbSize = r.size;
    r.head()->dwKind = DOCREC_LAYER;
    r.head()->nRecordId = -1;
    r.at<DWORD>(28) = flags;
    r.at<DWORD>(32) = kLayerRecordName;
    std::memcpy(r.data() + kLayerRecordHead, name.c_str(), name.size() + 1);
    return r;
}

// Lines are copied as raw blocks of 16 bytes, so tagMORGUIDELINE must keep that size. Two lines
// add 32 bytes after the list head.
Bytes GuidelinesRecord(const std::vector<tagMORGUIDELINE>& lines)
{
    const DWORD n = static_cast<DWORD>(lines.size());
    Bytes r(kGuidelineListHead + 16 * n);
    r.head()->cbSize = r.size;
    r.head()->dwKind = DOCREC_GUIDELINES;
    r.head()->nRecordId = -1;
    r.at<DWORD>(28) = n;
    r.at<DWORD>(32) = kGuidelineListFirst;
    std::memcpy(r.data() + kGuidelineListHead, lines.data(), 16 * n);
    return r;
}

namespace {

Bytes NamedView(const std::u16string& name, int page)
{
    // Two bytes per character and two for the closing zero: "Detail" takes 14 bytes and a record
    // of 66, and an empty name still takes 2.
    const DWORD bytes = static_cast<DWORD>(2 * (name.size() + 1));
    Bytes r(52 + bytes);
    r.head()->cbSize = r.size;
    r.head()->dwKind = 38;
    r.head()->nRecordId = -1;
    r.at<DWORD>(28) = ZOOMSTATE_VALID;
    r.at<LONG>(32) = 10;
    r.at<LONG>(36) = 20;
    r.at<LONG>(40) = 3000;
    r.at<LONG>(44) = 4000;
    r.at<LONG>(48) = page;
    std::memcpy(r.data() + 52, name.c_str(), bytes);
    return r;
}

// id by reference: read after the creator that writes it has run.
LONG Style(IMorDocument* doc, HRESULT hr, const LONG& id)
{
    // A failed creator is recorded and the id returned all the same, so the document goes on being
    // built and one run can show several failures.
    EXPECT_EQ(hr, S_OK) << std::hex << hr;
    EXPECT_GE(id, 0);
    (void)doc;
    return id;
}

} // namespace

// Makes a document of two pages with palettes, styles, objects of many kinds, guidelines, a second
// layer and views. It returns null only when the document itself cannot be made; later failures
// are recorded as test failures and the document is still returned.
IMorDocument* RichDocument()
{
    IMorDocument* doc = NewDocument(2);
    if (!doc) return nullptr;
    CKWDoc* model = ModelOf(doc);
    // Palettes, one of them with colours.
    for (const char* name : {"Standard", "Spring"}) {
        auto* palette = new CKWPalette;
        palette->Create(CKString(name), 0, 1);
        // Both palettes get three colours that differ in red: 0, 10 and 20.
        for (int i = 0; i < 3; ++i) {
            CColor colour(0, RGB(10 * i, 20, 30));
            palette->AddColor(&colour);
        }
        model->InsertPalette(palette, -1);
    }
    // Styles: a pen with two arrows, a bitmap fill over a bitmap style, a
    // shadow, a transparency, a named solid fill.
    LONG arrow = -1, arrow2 = -1, pen = -1, image = -1, bitmapFill = -1, fill = -1, veil = -1, shadow = -1;
    tagFPOINT arrowPoints[3] = {{0, 0}, {10, 5}, {0, 10}};
    INT arrowTypes[3] = {MPT_LINE, MPT_LINE, MPT_END};
    tagFMEGAPLINE line{arrowPoints, arrowTypes, 3, 1};
    tagFMEGAPPLINE outline{&line, 1};
    // Both arrows use the same three-point outline. They are made before the pen, which names both
    // ids.
    arrow = Style(doc, styleCreateArrow(&arrow, doc, 2.0f, &outline), arrow);
    arrow2 = Style(doc, styleCreateArrow(&arrow2, doc, 3.0f, &outline), arrow2);
    pen = Style(doc,
                styleCreatePen(&pen, doc, kSolidPatternWord, kSolidPatternWord, 40, RGB(200, 0, 0), PENJOIN_ROUND,
                               PENCAP_ROUND, 0, 0, 0.0f, 1.0f, arrow, arrow2, 0),
                pen);
    const short bits = KBLCreateImage(8, 6, 24);
    EXPECT_NE(bits, 0);
    if (BYTE* p = KBLGetBits(bits))
        for (DWORD i = 0; i < KBLSizeImage(bits); ++i) p[i] = static_cast<BYTE>(i * 7);
    image = Style(doc, styleCreateBitmap(&image, doc, bits), image);
    KBLDeleteImage(bits);
    // The fill names the bitmap style by id, so the image style has to exist by now.
    bitmapFill =
        Style(doc, styleCreateBitmapFill(&bitmapFill, doc, TRUE, 200, 100, image, STYLEREC_FILL, FALSE), bitmapFill);
    fill = Style(doc, styleCreateSolidFill(&fill, doc, RGB(1, 2, 3), STYLEREC_FILL, FALSE), fill);
    // A transparency is a solid fill packed with another record kind and created through the fill
    // class. The size comes from a first call without a buffer; the second must report the same
    // size, or the record would be cut or padded.
    const UINT veilSize = stylePackSolidFill(nullptr, 0, RGB(128, 128, 128), STYLEREC_TRANSPARENCY, FALSE);
    Bytes veilRecord(veilSize);
    EXPECT_EQ(stylePackSolidFill(veilRecord.data(), veilSize, RGB(128, 128, 128), STYLEREC_TRANSPARENCY, FALSE),
              veilSize);
    veil = Style(doc, styleCreate(&veil, doc, &CLSID_CFillStyle2, veilRecord.head()), veil);
    tagMORSHADOWSTYLEDATA shade{};
    shade.cbSize = sizeof shade;
    shade.dwType = 1;
    shade.x.nUnits = 50;
    shade.y.nUnits = 60;
    const UINT shadowSize = stylePackShadow(nullptr, 0, &shade);
    Bytes shadowRecord(shadowSize);
    EXPECT_EQ(stylePackShadow(shadowRecord.data(), shadowSize, &shade), shadowSize);
    shadow = Style(doc, styleCreate(&shadow, doc, &CLSID_CShadowStyle, shadowRecord.head()), shadow);
    // Text: a named font, a paragraph over it, and a text naming both from
    // its body; a table cell holds the text.
    LONG font = -1, paragraph = -1, text = -1;
    const UINT fontSize = stylePackFont(nullptr, 0, "Liberation Sans", 0, 12.0f, 0, fill, -1, -1);
    Bytes fontRecord(fontSize);
    EXPECT_EQ(stylePackFont(fontRecord.data(), fontSize, "Liberation Sans", 0, 12.0f, 0, fill, -1, -1), fontSize);
    // Eight more bytes hold "Caption" with its closing zero.
    Bytes namedFont(fontSize + 8);
    std::memcpy(namedFont.data(), fontRecord.data(), fontSize);
    // The name's place is counted from the end of the 28-byte head. The name starts at cbSize, so
    // a record of 100 bytes would store 72 here.
    namedFont.at<DWORD>(28) = fontRecord.head()->cbSize - 28;
    std::memcpy(namedFont.data() + fontRecord.head()->cbSize, "Caption", 8);
    font = Style(doc, styleCreate(&font, doc, &CLSID_CFontStyle, namedFont.head()), font);
    const UINT paragraphSize = stylePackParagraph(nullptr, 0, 0, 1.5f, font, -1);
    Bytes paragraphRecord(paragraphSize);
    EXPECT_EQ(stylePackParagraph(paragraphRecord.data(), paragraphSize, 0, 1.5f, font, -1), paragraphSize);
    paragraph = Style(doc, styleCreate(&paragraph, doc, &CLSID_CParagraphStyle, paragraphRecord.head()), paragraph);
    const Bytes textRecord = test_docs::TextRecord(u"Hello", paragraph, font);
    text = Style(doc, styleCreate(&text, doc, &CLSID_CTextStyle, textRecord.head()), text);

    {
        // The inner scope ends the feeder, and with it the context and processor, before the
        // document is returned.
        Feeder feed(doc);
        // The master page: a guideline besides the margin lines, an object.
        EXPECT_EQ(feed.Run(PositionRecord(0, 0)), S_OK);
        EXPECT_EQ(feed.Run(GuidelinesRecord({{GUIDELINE_BOUNDED, 1234, 0, 0}})), S_OK);
        EXPECT_EQ(feed.Run(RectRecord(0, 0, 100, 100, {{fill, STYLEKIND_FILL}})), S_OK);
        // Page 1: every kind on the base layer.
        EXPECT_EQ(feed.Run(PositionRecord(1, 0)), S_OK);
        EXPECT_EQ(feed.Run(GuidelinesRecord({{0, 500, 0, 0}, {GUIDELINE_BOUNDED, 700, 0, 0}})), S_OK);
        // One reference of each of four style kinds, so this object alone ties in the bitmap fill,
        // the pen with its arrows, the shadow and the transparency.
        EXPECT_EQ(feed.Run(RectRecord(0, 0, 1000, 500,
                                      {{bitmapFill, STYLEKIND_FILL},
                                       {pen, STYLEKIND_PEN},
                                       {shadow, STYLEKIND_SHADOW},
                                       {veil, STYLEKIND_TRANSPARENCY}})),
                  S_OK);
        EXPECT_EQ(feed.Run(EllipseRecord(800, 600, {{fill, STYLEKIND_FILL}})), S_OK);
        EXPECT_EQ(feed.Run(StarRecord({{pen, STYLEKIND_PEN}})), S_OK);
        EXPECT_EQ(feed.Run(PolygonRecord()), S_OK);
        EXPECT_EQ(feed.Run(CurveRecord({0, 0}, {900, 300}, {{pen, STYLEKIND_PEN}})), S_OK);
        EXPECT_EQ(feed.Run(BitmapRecord({{image, STYLEKIND_BITMAP}})), S_OK);
        // The fill is used by all six cells, the pen by the first row line, and the text by the
        // first cell.
        EXPECT_EQ(feed.Run(TableRecord(2, 3, fill, pen, {}, text)), S_OK);
        // A group with a nested group, and a blend.
        EXPECT_EQ(feed.Run(GroupRecord(OBJREC_GROUP)), S_OK);
        EXPECT_EQ(feed.Run(RectRecord(0, 0, 10, 10)), S_OK);
        EXPECT_EQ(feed.Run(GroupRecord(OBJREC_GROUP)), S_OK);
        EXPECT_EQ(feed.Run(RectRecord(20, 20, 30, 30)), S_OK);
        EXPECT_EQ(feed.Run(EllipseRecord(40, 40)), S_OK);
        // The first end closes the inner group and the next one the outer; starts and ends must
        // balance or later objects would fall inside a group.
        EXPECT_EQ(feed.Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
        EXPECT_EQ(feed.Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
        // Four records belong to the blend after its own: start shape, path, end shape and the
        // group end that closes it.
        EXPECT_EQ(feed.Run(BlendRecord(4)), S_OK);
        EXPECT_EQ(feed.Run(RectRecord(0, 0, 100, 100, {{fill, STYLEKIND_FILL}})), S_OK);
        EXPECT_EQ(feed.Run(CurveRecord({0, 0}, {50, 50})), S_OK);
        EXPECT_EQ(feed.Run(RectRecord(500, 500, 600, 600, {{fill, STYLEKIND_FILL}})), S_OK);
        EXPECT_EQ(feed.Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
        // A second, hidden layer on every page, with an object on page 2.
        EXPECT_EQ(feed.Run(LayerRecord("Notes", DOCLAYER_LOCKED)), S_OK);
        // Layer 1 is the one just made, so the layer record has to run before this position.
        EXPECT_EQ(feed.Run(PositionRecord(2, 1)), S_OK);
        EXPECT_EQ(feed.Run(EllipseRecord(300, 300, {{pen, STYLEKIND_PEN}})), S_OK);
        EXPECT_EQ(feed.Run(NamedView(u"Detail", 2)), S_OK);
        // A view with an empty name covers the shortest record, 54 bytes.
        EXPECT_EQ(feed.Run(NamedView(u"", 1)), S_OK);
    }
    return doc;
}

} // namespace stream_test
