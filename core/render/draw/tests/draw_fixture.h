// Shared pieces of the draw-context tests: a document with a real style
// table, a mapper of 100 micrometres a pixel, bitmap-library targets in
// memory DCs, outlines given in device pixels, and a recorder of the shape
// painter's calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "draw_painters.h"
#include "draw_painters_testing.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/render/mapper.h"
#include "kmf/render/outline_list.h"
#include "null_interfaces.h"
#include "style_test_util.h"

namespace draw_test {

// A document that lives inside the fixture: Release only counts down and never deletes, and the
// count starts at 1 for the fixture itself, so tests can read it to see who still holds the
// document.
class Doc final : public KmfNullDocument {
public:
    explicit Doc(IMorStyleTable* table) : m_table(table) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = m_table;
        // The caller gets a reference of its own and must release it.
        m_table->AddRef();
        return S_OK;
    }
    // Two drawing threads may share the document.
    std::atomic<ULONG> refs = 1;

private:
    // Borrowed without a reference: the fixture owns the table and must keep it while the document
    // is in use.
    IMorStyleTable* m_table;
};

// An image selected into a memory DC of its own.
struct Target {
    short image = 0;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    Target(int w, int h, int bpp)
    {
        image = KBLCreateImage(w, h, bpp);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, KBLGetBitmap(image));
    }
    ~Target()
    {
        // The order matters: GDI can't properly delete a bitmap that is selected into a DC, so the
        // old one goes back and the DC is deleted before the image.
        SelectObject(dc, old);
        DeleteDC(dc);
        KBLDeleteImage(image);
    }
    // A copy would delete the same DC and image a second time.
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    BYTE* Row(int y) const
    {
        // Rows are stored bottom up, so y counts from the top while memory counts from the last
        // row: in an image 20 high, y = 0 is stored row 19.
        return KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
    }
    // Blue, green, red of a 24-bit pixel.
    std::vector<int> At(int x, int y) const
    {
        const BYTE* p = Row(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    // For 1-bit images, with the leftmost pixel in the highest bit: x = 10 is byte 1, mask 0x80 >>
    // 2 = 0x20.
    bool Bit(int x, int y) const { return (Row(y)[x >> 3] & (0x80 >> (x & 7))) != 0; }
    // For 24-bit images only, as it writes three bytes a pixel. The arguments come in memory
    // order, blue first.
    void Fill(BYTE b, BYTE g, BYTE r)
    {
        for (int y = 0; y < KBLHeight(image); ++y)
            for (int x = 0; x < KBLWidth(image); ++x) {
                BYTE* p = Row(y) + 3 * x;
                p[0] = b, p[1] = g, p[2] = r;
            }
    }
};

struct Fixture : testing::Test {
    // Must stay declared before doc, whose initializer uses it.
    IMorStyleTable* table = style_test::NewTable();
    draw_test::Doc doc{table};
    CMapper* view = nullptr;
    IMorMapper* mapper = nullptr;
    tagFPOINT origin{0, 0}; // device position of document (0, 0)
    double scale = 0;       // device pixels per micrometre

    Fixture()
    {
        static CSheetUnit sheet{25400, 0, 210000, 297000};
        view = new CMapper();
        const RECT client{0, 0, 800, 600};
        view->OInit(&sheet, nullptr, &client);
        view->ZoomSet(254, 1, 1);
        mapper = view->GetMapperObject();
        // Mapping two known points gives the origin and scale by measurement: at 100 micrometres a
        // pixel they land 1000 pixels apart, so scale is 1000 / 100000 = 0.01.
        const POINT probe[2] = {{0, 0}, {100000, 100000}};
        tagFPOINT out[2];
        mapper->MapPointsF(probe, out, 2, nullptr, nullptr, 0);
        origin = out[0];
        scale = (out[1].x - out[0].x) / 100000.0;
    }
    ~Fixture() override
    {
        view->Release();
        table->Release();
    }

    // Document point of a device position (pixels may be fractional).
    POINT DocAt(double x, double y) const
    {
        // The inverse of the mapping: with the origin at 0, pixel 12 becomes 12 / 0.01 = 1200. The
        // horizontal scale serves both axes.
        return POINT{static_cast<LONG>(std::lround((x - origin.x) / scale)),
                     static_cast<LONG>(std::lround((y - origin.y) / scale))};
    }
    // A closed polygon given in device pixels, as a new outline.
    tagMEGAPPLINE* Polygon(const std::vector<std::pair<double, double>>& pts) const
    {
        // One point more than given, to close the shape. For four corners n is 5, and the last
        // index wraps to corner 0 with type MPT_END. The list must not be empty, or the modulo
        // divides by zero.
        const int n = static_cast<int>(pts.size()) + 1;
        auto* m = new tagMEGAPPLINE{new tagMEGAPLINE[1], 1};
        m->lpLines[0] = {new POINT[n], new INT[n], n, 1};
        for (int i = 0; i < n; ++i) {
            const auto& p = pts[i % pts.size()];
            m->lpLines[0].lpPoints[i] = DocAt(p.first, p.second);
            m->lpLines[0].lpTypes[i] = i + 1 < n ? MPT_LINE : MPT_END;
        }
        return m;
    }
    // The corners run from top left to top right, bottom right and bottom left, so point 0 is the
    // top left one. Tests that move single points rely on this order.
    tagMEGAPPLINE* Rect(double l, double t, double r, double b) const
    {
        return Polygon({{l, t}, {r, t}, {r, b}, {l, b}});
    }
    // The context's current outline list made of these outlines (taken).
    static void SetPath(IMorDrawContext* dc, std::vector<tagMEGAPPLINE*> outlines)
    {
        dc->BeginPath();
        for (tagMEGAPPLINE* m : outlines) {
            dc->AddMegaline(m);
            // AddMegaline has copied the outline by now, so it can be freed at once. Callers may
            // pass new outlines inline and must not use them again.
            Delete(m);
        }
        dc->EndPath();
    }
    LONG SolidFill(COLORREF c) { return style_test::Create(table, CLSID_CFillStyle, style_test::SolidFill(c)); }
    LONG SolidPen(INT width, COLORREF c)
    {
        return style_test::Create(table, CLSID_CPenStyle, style_test::SolidPen(width, c));
    }
    // Without a target the context gets no DC and image 0. The device record is a local, which
    // works because the context keeps a copy.
    IMorDrawContext* Make(const Target* target, DWORD quality, DWORD aaWord, RECT* clip = nullptr, DWORD flags = 0)
    {
        tagDEVICETYPE device{2, 1, quality, aaWord};
        IMorDrawContext* dc = nullptr;
        EXPECT_EQ(KmfCreateDrawContext(&dc, flags, target ? target->dc : nullptr, mapper, &doc, clip, &device,
                                       target ? target->image : 0, 0, 0),
                  S_OK);
        return dc;
    }
};

// Records each shape painter call: the DC painted into and the packs.
struct PaintCall {
    HDC dc;
    bool fill;
    bool pen;
    INT fillType;
    // The pen pack's nWidth, or -1 when the call came without a pen pack.
    INT hairline;
};

struct Recorder {
    // One list for all recorders, because the painter hook is a plain static function with no
    // object to write to.
    static std::vector<PaintCall>& Calls()
    {
        static std::vector<PaintCall> calls;
        return calls;
    }
    static void Paint(IMorMapper*, HDC dc, tagFMEGAPPLINE*, IMorColorTransform*, tagFillStylePack* fill,
                      tagPenStylePack* pen, tagRECT*, tagDEVICETYPE*)
    {
        // Only flags and numbers are kept, never the pack pointers, so a record stays readable
        // after the paint call has returned.
        Calls().push_back({dc, fill != nullptr, pen != nullptr, fill && fill->lpFillData ? fill->lpFillData->nType : -1,
                           pen ? pen->nWidth : -1});
    }
    Recorder()
    {
        Calls().clear();
        // Static, so the table outlives the constructor for as long as it stays installed.
        static const KMFDRAWPAINTERS table{sizeof(KMFDRAWPAINTERS), &Recorder::Paint, nullptr};
        KmfInstallDrawPainters(&table);
    }
    // Installing null brings the real painter back. As the hook is shared, two recorders must not
    // overlap: the first one gone would switch the other off.
    ~Recorder() { KmfInstallDrawPainters(nullptr); }
};

} // namespace draw_test
