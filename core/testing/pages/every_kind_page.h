// A page with an object of every kind, made the way the command processor
// makes them (class, record, placed on the page and layer, group links):
// rectangle, ellipse, star, polygon, curve, bitmap, table, text, a group
// and a blend, each in a cell of its own. Shared by the metafile tests and
// the page benchmark.
#pragma once

#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/table_data.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/document.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "win/com.h"
#include "test_records.h"

#include <cstring>
#include <string>
#include <vector>

namespace every_kind {

using Record = test_docs::Record;
using Refs = test_docs::Refs;
using test_docs::ObjectRecord;

inline void PutFrame(Record& r, const RECT& box)
{
    test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
}

// What a cell holds, for the checks: every shape the object draws and
// where (document units); text is looked for by its characters.
struct Placed {
    // The label passed to Add. Members of a group or blend, and their group ends, get entries of
    // their own.
    std::string what;
    // Copied as AddObject filled it, with no AddRef here, so it is good only while the document
    // keeps the object.
    tagOBJECTDATA object{};
    bool text = false;
};

// Fills one page of a document with objects and remembers what it placed. Call MakeStyles first:
// the shape methods write its style ids into their records, and until it has run those ids are -1.
// Shapes go through Add, which also links them to the innermost open group, so what runs between
// Open and Close becomes that group's content. The document is held without a reference and must
// outlive the builder.
class Builder {
public:
    Builder(IMorDocument* document, int page) : m_doc(document), m_page(page) {}

    // The styles every page uses; the text in DejaVu Sans (fonts-dejavu-core).
    bool MakeStyles()
    {
        // The chain of ok skips the remaining creators after the first failure. The order matters:
        // the font names blue, the paragraph names the font, and the text names both, so each id
        // must exist before it is packed.
        bool ok = SUCCEEDED(styleCreateSolidFill(&red, m_doc, RGB(220, 0, 0), STYLEREC_FILL, FALSE));
        ok = ok && SUCCEEDED(styleCreateSolidFill(&blue, m_doc, RGB(0, 0, 200), STYLEREC_FILL, FALSE));
        ok = ok && SUCCEEDED(styleCreateSolidFill(&green, m_doc, RGB(0, 160, 0), STYLEREC_FILL, FALSE));
        ok = ok && SUCCEEDED(styleCreatePen(&pen, m_doc, kSolidPatternWord, kSolidPatternWord, 1000, RGB(0, 0, 0),
                                            PENJOIN_ROUND, PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0));
        // A small 24-bit image of 8 by 6 pixels. The byte pattern wraps at 256: byte 36 is 252 and
        // byte 37 is 259 - 256 = 3.
        const short bits = KBLCreateImage(8, 6, 24);
        if (BYTE* p = KBLGetBits(bits))
            for (DWORD i = 0; i < KBLSizeImage(bits); ++i) p[i] = static_cast<BYTE>(i * 7);
        ok = ok && SUCCEEDED(styleCreateBitmap(&image, m_doc, bits));
        // Deleted whether or not the style was made, so a failure further up does not leak the
        // image.
        KBLDeleteImage(bits);
        // Font, paragraph over it, and a text of one run.
        const UINT fontSize = stylePackFont(nullptr, 0, "DejaVu Sans", 0, 24.0f, 0, blue, -1, -1);
        // The first call, with a null buffer, returned just the size needed; the second packs into
        // the record. Both calls must get the same arguments or the size would not fit the
        // content.
        Record font(fontSize);
        stylePackFont(font.data(), fontSize, "DejaVu Sans", 0, 24.0f, 0, blue, -1, -1);
        ok = ok && SUCCEEDED(styleCreate(&fontStyle, m_doc, &CLSID_CFontStyle, font.head()));
        const UINT paragraphSize = stylePackParagraph(nullptr, 0, 0, 1.0f, fontStyle, -1);
        Record paragraph(paragraphSize);
        stylePackParagraph(paragraph.data(), paragraphSize, 0, 1.0f, fontStyle, -1);
        ok = ok && SUCCEEDED(styleCreate(&paragraphStyle, m_doc, &CLSID_CParagraphStyle, paragraph.head()));
        const Record text = test_docs::TextRecord(u"Kavren", paragraphStyle, fontStyle);
        ok = ok && SUCCEEDED(styleCreate(&textStyle, m_doc, &CLSID_CTextStyle, text.head()));
        return ok;
    }

    // One of each kind, the cell's box given in document units.
    void Rectangle(const RECT& box, LONG fill)
    {
        Record r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{fill, STYLEKIND_FILL}});
        PutFrame(r, box);
        r.at<DWORD>(68) = RECTCORNER_SHARP;
        Add("rectangle", CLSID_CRectObject, r);
    }
    void Ellipse(const RECT& box, LONG fill)
    {
        Record r = ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, {{fill, STYLEKIND_FILL}});
        PutFrame(r, box);
        Add("ellipse", CLSID_CEllipseObject, r);
    }
    void Star(const RECT& box)
    {
        // The profile of one arm (position in the arm, radius fraction): from
        // tip to tip through the inner corner.
        const tagFPOINT points[3] = {{0.0f, 1.0f}, {0.5f, 0.45f}, {1.0f, 1.0f}};
        const INT types[3] = {MPT_LINE, MPT_LINE, MPT_END};
        // The trailing 36 bytes are three points of 8 bytes and three types of 4. The points start
        // at 84 and the types at 84 + 24 = 108, so the data ends at 120; the fields at 76 and 80
        // hold those two offsets.
        Record r = ObjectRecord(OBJREC_STAR, sizeof(tagMORSTARRECORD), 12 * 3, {{green, STYLEKIND_FILL}});
        PutFrame(r, box);
        r.at<LONG>(68) = 5;
        r.at<LONG>(72) = 3;
        r.at<DWORD>(76) = 84;
        r.at<DWORD>(80) = 84 + 8 * 3;
        std::memcpy(r.data() + 84, points, sizeof points);
        std::memcpy(r.data() + 84 + 24, types, sizeof types);
        Add("star", CLSID_CStarObject, r);
    }
    void Polygon(const RECT& box)
    {
        Record r = ObjectRecord(OBJREC_POLYGON, sizeof(tagMORPOLYGONRECORD), 0, {{red, STYLEKIND_FILL}});
        PutFrame(r, box);
        r.at<LONG>(68) = STARPROFILE_POLYGON;
        r.at<LONG>(72) = 6;
        r.at<float>(76) = 0.5f;
        // Polygons are made by the star class too; the record kind tells them apart.
        Add("polygon", CLSID_CStarObject, r);
    }
    void Curve(const std::vector<POINT>& points, LONG penStyle)
    {
        // An empty record means that no outline could be built, and then nothing is placed.
        Record r = test_docs::OutlineRecord(points, {{penStyle, STYLEKIND_PEN}});
        if (r.size) Add("curve", CLSID_CCurveObject, r);
    }
    void Bitmap(const RECT& box)
    {
        Record r = ObjectRecord(OBJREC_BITMAP, sizeof(tagMORBITMAPOBJRECORD), 0, {{image, STYLEKIND_BITMAP}});
        PutFrame(r, box);
        Add("bitmap", CLSID_CBitmapObject, r);
    }
    void Table(const RECT& box)
    {
        const DWORD rows = 2, cols = 3;
        const DWORD size = tableSizeOfTableData(rows, cols);
        // DWORD storage keeps the block aligned for the table structures, and the extra word
        // covers a size that is not a multiple of four.
        std::vector<DWORD> words(size / 4 + 1);
        auto* block = reinterpret_cast<tagMORTABLEDATA*>(words.data());
        tableAlloc_Init(block, rows, cols);
        // Row lines come first, then column lines: with 2 rows and 3 columns, 0 and 1 are rows and
        // 2 to 4 are columns.
        for (DWORD i = 0; i < rows + cols; ++i)
            *tableLine(block, i) = {i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, -1, 1.0f};
        // A checkerboard: cell (0,0) has an even sum and is green, (0,1) and (1,0) are blue. These
        // ids sit in the table body, so the reference list below stays empty.
        for (DWORD row = 0; row < rows; ++row)
            for (DWORD col = 0; col < cols; ++col)
                *tableCell(block, row, col) = {TABLECELL_VALIGN_MIDDLE, (row + col) % 2 ? blue : green, -1, -1, -1};
        Record r = ObjectRecord(OBJREC_TABLE | TRANSPORT_BODY_IDS, 68, size, {});
        PutFrame(r, box);
        std::memcpy(r.data() + 68, words.data(), size);
        Add("table", CLSID_CTableObject, r);
    }
    // The page's text, or the text data style given (-1: none).
    void Text(const RECT& box) { Text(box, textStyle); }
    void Text(const RECT& box, LONG style)
    {
        // The text's base line, relative to the box: a box 300 units wide gives a line from (0,0)
        // to (300,0). The pack is copied into the record behind its 72 fixed bytes, then freed
        // here.
        tagMEGAPACK* path = test_docs::LinePack({{0, 0}, {box.right - box.left, 0}}, false);
        if (!path) return;
        Record r = ObjectRecord(OBJREC_TEXT, 72, path->cbSize, {{-1, 4}, {-1, 3}, {style, STYLEKIND_TEXT}});
        PutFrame(r, box);
        r.at<DWORD>(68) = 0xA0000000u;
        std::memcpy(r.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        Add("text", CLSID_CTextObject, r);
        m_placed.back().text = true;
    }
    void Group(const RECT& a, const RECT& b)
    {
        Record start = ObjectRecord(OBJREC_GROUP, 28, 0, {});
        Open("group", CLSID_CGroupObject, start);
        Rectangle(a, blue);
        Ellipse(b, red);
        Close();
    }
    // A blend is a bracket of its own: the blend object, the start shape,
    // the path, the end shape, its group end.
    void Blend(const RECT& from, const RECT& to, int steps)
    {
        // The blend has no frame; its data block follows the 28-byte head directly.
        // BLENDDATA_STOPS is both the room reserved for the block and its first field.
        Record blend = ObjectRecord(OBJREC_BLEND, 28, BLENDDATA_STOPS, {});
        const tagMORBLENDDATA head{BLENDDATA_STOPS, 0, 0, 0, steps, 0.0f};
        std::memcpy(blend.data() + 28, &head, sizeof head);
        Open("blend", CLSID_CBlendObject, blend);
        Rectangle(from, red);
        // The path runs from centre to centre: a start shape from 100 to 250 begins it at 175.
        const POINT a{(from.left + from.right) / 2, (from.top + from.bottom) / 2};
        const POINT b{(to.left + to.right) / 2, (to.top + to.bottom) / 2};
        Record path = test_docs::OutlineRecord({a, b});
        if (path.size) Add("blend path", CLSID_CCurveObject, path);
        Rectangle(to, blue);
        Close();
    }

    // The ten cells laid out over a page from its top-left corner, cells of
    // cell x cell units, side by side, wrapped at columns.
    void Page(const RECT& page, LONG cell, int columns, int repeat = 1)
    {
        // The index runs on through the repeats, so a new round continues in the next free cell
        // instead of a new row. With 4 columns, index 9 lands in column 1 of row 2. The column
        // count must not be zero.
        int index = 0;
        for (int k = 0; k < repeat; ++k)
            for (int kind = 0; kind < 10; ++kind, ++index) {
                // The first quarter of a cell is margin. With cells of 400 and the page at 0, the
                // first box spans 100 to 400 and the next starts at 500.
                const LONG left = page.left + cell / 4 + (index % columns) * cell;
                const LONG top = page.top + cell / 4 + (index / columns) * cell;
                const LONG s = cell * 3 / 4;
                const RECT box{left, top, left + s, top + s};
                // The upper left and lower right quarters of the box; they meet at its centre, so
                // the two shapes of a group or blend do not overlap.
                const RECT half{left, top, left + s / 2, top + s / 2};
                const RECT lower{left + s / 2, top + s / 2, left + s, top + s};
                switch (kind) {
                case 0: Rectangle(box, red); break;
                case 1: Ellipse(box, blue); break;
                case 2: Star(box); break;
                case 3: Polygon(box); break;
                case 4:
                    Curve({{left, top}, {left + s / 3, top + s}, {left + 2 * s / 3, top}, {left + s, top + s}}, pen);
                    break;
                case 5: Bitmap(box); break;
                case 6: Table(box); break;
                case 7: Text(RECT{left, top, left + s, top + s / 3}); break;
                case 8: Group(half, lower); break;
                case 9: Blend(half, lower, 3); break;
                }
            }
    }

    const std::vector<Placed>& placed() const { return m_placed; }

    LONG red = -1, blue = -1, green = -1, pen = -1, image = -1;
    LONG fontStyle = -1, paragraphStyle = -1, textStyle = -1;

private:
    // Creates the object, gives it document and data, and places it on the page. A failed step
    // leaves no entry in m_placed and reports nothing. The group link is set on the placed object
    // that AddObject returned. The local reference is dropped on success and failure alike.
    void Add(const char* what, REFCLSID clsid, Record& r)
    {
        IMorObject* object = nullptr;
        if (FAILED(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                     reinterpret_cast<void**>(&object))) ||
            !object)
            return;
        tagOBJECTDATA place{};
        if (SUCCEEDED(object->SetDocument(m_doc)) && SUCCEEDED(object->SetData(r.head())) &&
            SUCCEEDED(m_doc->AddObject(object, m_page, 0, &place)) && place.pObject) {
            if (!m_groups.empty()) place.pObject->SetGroupLink(m_groups.back().pObjectNode);
            m_placed.push_back(Placed{what, place});
        }
        object->Release();
    }
    void Open(const char* what, REFCLSID clsid, Record& r)
    {
        // Add runs before the push, so a group links to the one around it and not to itself.
        Add(what, clsid, r);
        m_groups.push_back(m_placed.back().object);
    }
    void Close()
    {
        // The end is added while its group is still on the stack and so links to it like a member.
        // The start is copied first because pop_back destroys the entry, and it then learns the
        // node of its end.
        Record end = ObjectRecord(OBJREC_GROUP_END, 28, 0, {});
        const tagOBJECTDATA start = m_groups.back();
        Add("group end", CLSID_CGroupEndObject, end);
        m_groups.pop_back();
        start.pObject->SetGroupEnd(m_placed.back().object.pObjectNode);
    }

    IMorDocument* m_doc;
    int m_page;
    std::vector<Placed> m_placed;
    // The open groups, innermost last.
    std::vector<tagOBJECTDATA> m_groups;
};

} // namespace every_kind
