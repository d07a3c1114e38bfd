// The drawing of the open and redraw benchmarks: 10,000 objects on an A3
// landscape page, a 100 x 100 grid of cells, each holding a rectangle, an
// ellipse, a curve, a text or a gradient-filled rectangle in turn. The same
// objects are written as SVG (page micrometres as user units) so that the
// peers show what kdraw shows.
#pragma once

#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/document.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "test_records.h"
#include "win/com.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace drawing10k {

// Fills a document with a grid of drawing objects and writes matching SVG in the same pass, so
// both descriptions come from one set of cell coordinates. NewDocument supplies the empty page,
// and Builder::Build then creates the shared styles and walks the cells row by row. Each cell
// becomes a record that names its styles by id, and that record is turned into an object and added
// to the page. Objects that cannot be added are skipped silently, so only the final comparison of
// counts tells the caller that the drawing is complete.
constexpr int kColumns = 100, kRows = 100, kObjects = kColumns * kRows;
// Micrometres. Build repeats these two sizes as literals in the SVG header and background
// rectangle, so a change here has to be made there too.
constexpr LONG kPageWidth = 420000, kPageHeight = 297000;
constexpr float kFontPoints = 5.0f;
constexpr LONG kPenWidth = 200;

struct Colour {
    int r, g, b;
};
// MakeStyles creates one solid fill per entry at the same index in m_fills, so a single index
// gives the same colour in the document and in the SVG.
constexpr Colour kPalette[5] = {{220, 40, 40}, {30, 120, 200}, {40, 160, 60}, {240, 180, 20}, {130, 60, 170}};

inline std::string Hex(const Colour& c)
{
    // Holds '#', six hex digits and the terminating null, which is enough while each component is
    // within 0 to 255. For example, {220, 40, 40} gives #dc2828.
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

// Builds the objects into the document's page 1 and the SVG text beside
// them; another grid than 100 x 100 gives a smaller drawing of the same kinds.
class Builder {
public:
    // The document pointer is kept without taking a reference, so the caller must keep the
    // document alive while building. Both grid sizes must be at least 1 because Build divides by
    // them.
    explicit Builder(IMorDocument* doc, int columns = kColumns, int rows = kRows)
        : m_doc(doc), m_columns(columns), m_rows(rows)
    {}

    // Returns true only if every cell's object was added. The count is never reset, so use a new
    // Builder for each drawing. svg may be null, and it is left untouched when the page rectangle
    // or the styles fail.
    bool Build(std::string* svg)
    {
        RECT page{};
        if (FAILED(m_doc->GetPageRect(&page))) return false;
        if (!MakeStyles()) return false;
        std::string out;
        // Two mebibytes leave about 200 bytes for each of 10,000 objects, which avoids regrowing
        // the string in the loop.
        out.reserve(2 << 20);
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"420mm\" height=\"297mm\" viewBox=\"0 0 420000 "
               "297000\">\n";
        out += "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"" +
               Hex(kPalette[0]) + "\"/><stop offset=\"1\" stop-color=\"" + Hex(kPalette[1]) +
               "\"/></linearGradient></defs>\n";
        out += "<rect x=\"0\" y=\"0\" width=\"420000\" height=\"297000\" fill=\"#ffffff\"/>\n";
        char line[256];
        // In the full grid a cell is 4200 by 2970 micrometres.
        const LONG cellWidth = kPageWidth / m_columns, cellHeight = kPageHeight / m_rows;
        const int count = m_columns * m_rows;
        for (int i = 0; i < count; ++i) {
            // An eighth of the cell is left free before the shape, which takes three quarters of
            // it. In the full grid, object 0 starts at 525, 371 and measures 3150 by 2227 after
            // integer division.
            const LONG x = (i % m_columns) * cellWidth + cellWidth / 8;
            const LONG y = (i / m_columns) * cellHeight + cellHeight / 8;
            const LONG w = cellWidth * 3 / 4, h = cellHeight * 3 / 4;
            // The document's box is offset by the page's own origin, while the SVG uses plain x
            // and y because its viewBox starts at 0, 0.
            const RECT box{page.left + x, page.top + y, page.left + x + w, page.top + y + h};
            // The colour advances once per group of five kinds: objects 0 to 4 use entry 0,
            // objects 5 to 9 entry 1, and object 25 starts again at entry 0.
            const int colour = (i / 5) % 5;
            switch (i % 5) {
            case 0:
                Rectangle(box, m_fills[colour]);
                std::snprintf(line, sizeof line,
                              "<rect x=\"%ld\" y=\"%ld\" width=\"%ld\" height=\"%ld\" fill=\"%s\"/>\n", long(x),
                              long(y), long(w), long(h), Hex(kPalette[colour]).c_str());
                break;
            case 1:
                Ellipse(box, m_fills[colour]);
                // SVG wants a centre and radii instead of a box. For object 1 of the full grid, x
                // is 4725, so cx is 6300 and rx is 1575.
                std::snprintf(line, sizeof line, "<ellipse cx=\"%ld\" cy=\"%ld\" rx=\"%ld\" ry=\"%ld\" fill=\"%s\"/>\n",
                              long(x + w / 2), long(y + h / 2), long(w / 2), long(h / 2),
                              Hex(kPalette[colour]).c_str());
                break;
            case 2: {
                // A zigzag from bottom left to top right with its inner points at thirds of the
                // width: offsets 0, 1050, 2100 and 3150 in the full grid.
                const std::vector<POINT> points = {{box.left, box.bottom},
                                                   {box.left + w / 3, box.top},
                                                   {box.left + 2 * w / 3, box.bottom},
                                                   {box.right, box.top}};
                Curve(points);
                std::snprintf(line, sizeof line,
                              "<polyline points=\"%ld,%ld %ld,%ld %ld,%ld %ld,%ld\" fill=\"none\" stroke=\"#000000\" "
                              "stroke-width=\"%ld\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n",
                              long(x), long(y + h), long(x + w / 3), long(y), long(x + 2 * w / 3), long(y + h),
                              long(x + w), long(y), long(kPenWidth));
                break;
            }
            case 3:
                Text(RECT{box.left, box.top, box.right, box.top + h / 2});
                // The text runs from the frame's top-left corner; its height
                // is the font's, in points of 352.78 micrometres.
                std::snprintf(
                    line, sizeof line,
                    "<text x=\"%ld\" y=\"%ld\" font-family=\"DejaVu Sans\" font-size=\"%ld\" fill=\"%s\">Kv</text>\n",
                    long(x), long(y + long(kFontPoints * 352.78f * 0.8f)), long(kFontPoints * 352.78f),
                    Hex(kPalette[1]).c_str());
                break;
            case 4:
                Rectangle(box, m_gradient);
                std::snprintf(line, sizeof line,
                              "<rect x=\"%ld\" y=\"%ld\" width=\"%ld\" height=\"%ld\" fill=\"url(#g)\"/>\n", long(x),
                              long(y), long(w), long(h));
                break;
            }
            out += line;
        }
        out += "</svg>\n";
        if (svg) *svg = std::move(out);
        // A failed object leaves m_added short of the count, so this catches failures that the
        // void helpers do not report.
        return m_added == count;
    }

    int Added() const { return m_added; }

private:
    // Creation order matters: the font uses the id of the second fill, the paragraph uses the
    // font, and the text style uses both. After the first failure, ok stops the remaining create
    // calls.
    bool MakeStyles()
    {
        bool ok = true;
        for (int c = 0; c < 5; ++c)
            ok = ok && SUCCEEDED(styleCreateSolidFill(
                           &m_fills[c], m_doc, RGB(kPalette[c].r, kPalette[c].g, kPalette[c].b), STYLEREC_FILL, FALSE));
        // Zeroed stops put the first one at position 0, so only the second needs a position. This
        // matches offsets 0 and 1 of the SVG gradient.
        tagFILLSTOP stops[2] = {};
        stops[0].color.crValue = RGB(kPalette[0].r, kPalette[0].g, kPalette[0].b);
        stops[1].color.crValue = RGB(kPalette[1].r, kPalette[1].g, kPalette[1].b);
        stops[1].fPosition = 1.0f;
        ok = ok && SUCCEEDED(styleCreateGradientFill(&m_gradient, m_doc, FILL_LINEAR, 0.5f, 0.5f, 0.0f, 64, 2, stops,
                                                     STYLEREC_FILL, FALSE));
        ok = ok && SUCCEEDED(styleCreatePen(&m_pen, m_doc, kSolidPatternWord, kSolidPatternWord, kPenWidth,
                                            RGB(0, 0, 0), PENJOIN_ROUND, PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0));
        const LONG blue = m_fills[1];
        // The first call, without a buffer, yields the size of the record, and the second fills a
        // buffer of that size. Both calls must pass the same values. The paragraph below is packed
        // the same way.
        const UINT fontSize = stylePackFont(nullptr, 0, "DejaVu Sans", 0, kFontPoints, 0, blue, -1, -1);
        test_docs::Record font(fontSize);
        stylePackFont(font.data(), fontSize, "DejaVu Sans", 0, kFontPoints, 0, blue, -1, -1);
        ok = ok && SUCCEEDED(styleCreate(&m_font, m_doc, &CLSID_CFontStyle, font.head()));
        const UINT paragraphSize = stylePackParagraph(nullptr, 0, 0, 1.0f, m_font, -1);
        test_docs::Record paragraph(paragraphSize);
        stylePackParagraph(paragraph.data(), paragraphSize, 0, 1.0f, m_font, -1);
        ok = ok && SUCCEEDED(styleCreate(&m_paragraph, m_doc, &CLSID_CParagraphStyle, paragraph.head()));
        const test_docs::Record text = test_docs::TextRecord(u"Kv", m_paragraph, m_font);
        ok = ok && SUCCEEDED(styleCreate(&m_text, m_doc, &CLSID_CTextStyle, text.head()));
        return ok;
    }

    void Rectangle(const RECT& box, LONG fill)
    {
        test_docs::Record r =
            test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{fill, STYLEKIND_FILL}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        // The record is raw bytes, so the field is reached by its offset in tagMORRECTRECORD.
        r.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = RECTCORNER_SHARP;
        Add(CLSID_CRectObject, r);
    }
    void Ellipse(const RECT& box, LONG fill)
    {
        test_docs::Record r =
            test_docs::ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, {{fill, STYLEKIND_FILL}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        Add(CLSID_CEllipseObject, r);
    }
    void Curve(const std::vector<POINT>& points)
    {
        test_docs::Record r = test_docs::OutlineRecord(points, {{m_pen, STYLEKIND_PEN}});
        // An empty record means that no outline was made. The curve is then left out and Build
        // returns false.
        if (r.size) Add(CLSID_CCurveObject, r);
    }
    void Text(const RECT& box)
    {
        // The text's path is a straight horizontal line as long as the frame is wide, in
        // coordinates that start at 0, 0.
        tagMEGAPACK* path = test_docs::LinePack({{0, 0}, {box.right - box.left, 0}}, false);
        if (!path) return;
        // The record is 72 fixed bytes followed by the packed path, so the path's size is
        // requested as extra room and the copy below starts at byte 72.
        test_docs::Record r =
            test_docs::ObjectRecord(OBJREC_TEXT, 72, path->cbSize, {{-1, 4}, {-1, 3}, {m_text, STYLEKIND_TEXT}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        r.at<DWORD>(68) = 0xA0000000u;
        std::memcpy(r.data() + 72, path, path->cbSize);
        // The record now has its own copy of the path, so the pack is freed here.
        mpplMegaPackFree(path);
        Add(CLSID_CTextObject, r);
    }
    void Add(REFCLSID clsid, test_docs::Record& r)
    {
        IMorObject* object = nullptr;
        if (FAILED(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                     reinterpret_cast<void**>(&object))) ||
            !object)
            return;
        tagOBJECTDATA place{};
        // The object gets its document and its data before it joins page 1. It counts only if each
        // call succeeds and the document reports a placed object.
        if (SUCCEEDED(object->SetDocument(m_doc)) && SUCCEEDED(object->SetData(r.head())) &&
            SUCCEEDED(m_doc->AddObject(object, 1, 0, &place)) && place.pObject)
            ++m_added;
        // Gives up the reference from KmfCreateInstance, whether or not the object was added.
        object->Release();
    }

    IMorDocument* m_doc;
    int m_columns, m_rows;
    // Style ids, -1 until MakeStyles has created the style.
    LONG m_fills[5] = {-1, -1, -1, -1, -1};
    LONG m_gradient = -1, m_pen = -1, m_font = -1, m_paragraph = -1, m_text = -1;
    int m_added = 0;
};

// A new document of one A3 landscape page, or null.
inline IMorDocument* NewDocument()
{
    // Starts as null because the creation result is not checked; the test below relies on the
    // pointer alone. The caller releases the returned document.
    IMorDocument* doc = nullptr;
    KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                      reinterpret_cast<void**>(&doc));
    const SIZE page{kPageWidth, kPageHeight};
    if (doc && FAILED(doc->CreateModel(1, TRUE, FALSE, nullptr, &page))) {
        doc->Release();
        doc = nullptr;
    }
    return doc;
}

} // namespace drawing10k
