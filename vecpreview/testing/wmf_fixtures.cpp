/*
 * Builds small metafiles for tests from a description of shapes, and gives the tests raw file
 * access and folders of their own. WriteWmf turns the description into libUEMF records, appended
 * in the order a player needs: header, window, pen, then each shape with its own brush, and the
 * end record. One track collects the records and one handle table numbers the pens and brushes,
 * and both last until the file is finished. ReadBytes and WriteBytes let a test look at such a
 * file or store altered bytes.
 */
#include "wmf_fixtures.h"
#include "kv_test_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

extern "C" {
#include <uwmf.h>
}

namespace kvl_test {

namespace {

// Takes 0xRRGGBB and splits it into red, green and blue: 0xFF8000 becomes 255, 128, 0.
U_COLORREF Colour(uint32_t rgb)
{
    return U_COLORREF{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0};
}

// Coordinates are narrowed to 16 bits, so shapes must stay within -32768 to 32767.
U_RECT16 Rect16(int l, int t, int r, int b)
{
    return U_RECT16_set(U_POINT16{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                        U_POINT16{static_cast<int16_t>(r), static_cast<int16_t>(b)});
}

} // namespace

bool WriteWmf(const std::string& path, const WmfDrawing& drawing)
{
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    if (wmf_start(path.c_str(), 4096, 4096, &wt) || wmf_htable_create(128, 128, &wht)) return false;
    // A null size makes a plain metafile without the placeable header. The header record is built
    // from the pair before the pair is freed.
    U_PAIRF* size = drawing.placeable ? U_PAIRF_set(drawing.widthInches, drawing.heightInches) : nullptr;
    wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, drawing.dpi)), wt, 1);
    std::free(size);
    // The last argument, 1, lets the library free each record after appending it, so the record
    // must not be used again.
    auto add = [&](char* record) { wmf_append(reinterpret_cast<U_METARECORD*>(record), wt, 1); };
    add(U_WMRSETWINDOWORG_set(U_POINT16{0, 0}));
    add(U_WMRSETWINDOWEXT_set(
        U_POINT16{static_cast<int16_t>(drawing.windowWidth), static_cast<int16_t>(drawing.windowHeight)}));
    uint32_t pen = 0;
    // The null pen draws no outline. It stays selected for the shapes unless outlines are asked
    // for.
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, Colour(0))));
    add(wselectobject_set(pen, wht));
    for (const Shape& s : drawing.shapes) {
        uint32_t brush = 0, outline = 0;
        add(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, Colour(s.rgb), 0)));
        add(wselectobject_set(brush, wht));
        if (drawing.outlines) {
            add(wcreatepenindirect_set(&outline, wht, U_PEN_set(U_PS_SOLID, 1, Colour(s.rgb))));
            add(wselectobject_set(outline, wht));
        }
        switch (s.kind) {
        case Shape::Rectangle: add(U_WMRRECTANGLE_set(Rect16(s.left, s.top, s.right, s.bottom))); break;
        case Shape::Ellipse: add(U_WMRELLIPSE_set(Rect16(s.left, s.top, s.right, s.bottom))); break;
        case Shape::Triangle: {
            // The base lies on the bottom edge and the tip in the middle of the top: a box from 0,
            // 0 to 100, 50 gives 0, 50, then 50, 0, then 100, 50.
            const U_POINT16 points[3] = {{static_cast<int16_t>(s.left), static_cast<int16_t>(s.bottom)},
                                         {static_cast<int16_t>((s.left + s.right) / 2), static_cast<int16_t>(s.top)},
                                         {static_cast<int16_t>(s.right), static_cast<int16_t>(s.bottom)}};
            add(U_WMRPOLYGON_set(3, points));
            break;
        }
        }
        // The null pen is selected again first, so the shape's outline pen is no longer in use
        // when it is deleted.
        add(wselectobject_set(pen, wht));
        add(wdeleteobject_set(&brush, wht));
        if (drawing.outlines) add(wdeleteobject_set(&outline, wht));
    }
    add(U_WMREOF_set());
    // Finishing completes the header's sizes and writes the file, so it must follow the end record
    // and precede the freeing of the track.
    const int failed = wmf_finish(wt);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    return failed == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder(const char* name)
{
    // Inside the test process's scratch folder, which goes with the process.
    std::string templ = (KvTestScratch() / ("kvl_" + std::string(name) + "_XXXXXX")).string();
    // mkdtemp replaces the six X in the string itself, so the result is the folder's real name. A
    // failure ends the test process.
    if (!mkdtemp(templ.data())) std::abort();
    return templ;
}

} // namespace kvl_test
