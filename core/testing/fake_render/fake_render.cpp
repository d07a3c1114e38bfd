/*
 * Stands in for the rendering services while tests run. Install hands KmfSetRenderServices one
 * constant table, and the drawing calls made through it append Records to a single shared log, or
 * their text in the PostScript case. Tests read that log through GetLog or CallNames and empty it
 * with ResetLog between cases. Splitting, measuring and mapping lines leave no trace in the log,
 * and neither does the stroker when it only measures bounds.
 */
#include "fake_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kmf/internal/geometry/arrow_heads.h"
#include "kmf/interfaces/color_transform.h"

namespace kmf_fake_render {
namespace {

Log g_log;

LONG RoundAway(double v)
{
    return static_cast<LONG>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Starts from the pen's own colour, which stands when there is no transform. Callers check
// lpPenData first, since it is read here unchecked.
COLORREF PenColour(const tagPenStylePack* pen, IMorColorTransform* transform)
{
    DWORD rgb = pen->lpPenData->color.value;
    if (transform) transform->TransformColor(&pen->lpPenData->color, &rgb);
    return rgb;
}

void FakeParaLine(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE* outline,
                  IMorMapper* mapper)
{
    // Without pen data the call leaves no record either.
    if (!pen || !pen->lpPenData) return;
    const float width = static_cast<float>(pen->lpPenData->nWidth);
    // The cut comes before the two modes part, so the measured bounds and the recorded counts both
    // describe the lines after it.
    CutLinesForArrows(&lines, outline, pen, width);
    // Both dc and transform must be null for this mode. With a transform but no dc the call is
    // recorded below and nothing is drawn.
    if (!dc && !transform) {
        // Bounds mode: the mapper's place holds a rectangle to widen.
        auto* rect = reinterpret_cast<tagRECT*>(mapper);
        if (!rect) return;
        // Half the width goes on each side of a point: width 4 and x 10 widen the rectangle to at
        // least 8..12. It only ever grows, so one that starts as all zeros keeps the origin
        // inside.
        const double half = width / 2.0;
        for (int i = 0; i < lines.nPolys; ++i)
            for (int j = 0; j < lines.lpCounts[i]; ++j) {
                const tagFPOINT& p = lines.lppPoints[i][j];
                rect->left = std::min<LONG>(rect->left, RoundAway(p.x - half));
                rect->top = std::min<LONG>(rect->top, RoundAway(p.y - half));
                rect->right = std::max<LONG>(rect->right, RoundAway(p.x + half));
                rect->bottom = std::max<LONG>(rect->bottom, RoundAway(p.y + half));
            }
        return;
    }
    Record r;
    r.name = "ParaLine";
    r.dc = dc;
    for (int i = 0; i < lines.nPolys; ++i) r.counts.push_back(lines.lpCounts[i]);
    // Recorded before the dc test, so a call without a device still shows in the log.
    g_log.calls.push_back(r);
    if (!dc) return;
    HPEN p = CreatePen(PS_SOLID, std::max(1, static_cast<int>(width)), PenColour(pen, transform));
    HGDIOBJ old = SelectObject(dc, p);
    for (int i = 0; i < lines.nPolys; ++i) {
        const int n = lines.lpCounts[i];
        // A single point has no segment to stroke.
        if (n < 2) continue;
        std::vector<POINT> pts(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            pts[j] = POINT{RoundAway(lines.lppPoints[i][j].x), RoundAway(lines.lppPoints[i][j].y)};
        Polyline(dc, pts.data(), n);
    }
    // The old pen goes back first, because GDI does not delete a pen that is still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(p);
}

// Common body of the gradient painters. The polygons are ignored, so the colour covers the whole
// rectangle and only the clip of the dc shapes it.
void Gradient(const char* name, HDC dc, MSPPOLY*, tagMORFILLSTYLEDATA* fill, tagRECT* rect, DWORD deviceWord,
              tagMEGAPPLINE* clipOutline)
{
    Record r;
    r.name = name;
    r.dc = dc;
    if (rect) r.rect = *rect;
    r.fillData = fill;
    if (fill) {
        r.steps = fill->gradient.nSteps;
        r.stopsOffset = fill->gradient.dwStops;
    }
    r.deviceWord = deviceWord;
    r.clipOutline = clipOutline != nullptr;
    g_log.calls.push_back(r);
    // The record is already stored, so these cases skip only the drawing.
    if (!dc || !rect || !fill || fill->gradient.nStops <= 0) return;
    tagFILLSTOP first;
    // dwStops is a byte offset from the start of the fill data, not a pointer. Copying the stop
    // out avoids any demand on its alignment.
    std::memcpy(&first, reinterpret_cast<const BYTE*>(fill) + fill->gradient.dwStops, sizeof first);
    HBRUSH b = CreateSolidBrush(first.color.crValue);
    FillRect(dc, rect, b);
    DeleteObject(b);
}

// Makes one table function per gradient kind. The argument gives both names: LinearFill defines
// FakeLinearFill and is logged as "LinearFill".
#define KMF_FAKE_GRADIENT(fn)                                                                                          \
    void Fake##fn(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polys, tagMORFILLSTYLEDATA* fill, tagRECT* rect,                   \
                  IMorColorTransform*, DWORD deviceWord, tagMEGAPPLINE* clip)                                          \
    {                                                                                                                  \
        Gradient(#fn, dc, polys, fill, rect, deviceWord, clip);                                                        \
    }
KMF_FAKE_GRADIENT(LinearFill)
KMF_FAKE_GRADIENT(RadialFill)
KMF_FAKE_GRADIENT(ConicFill)
KMF_FAKE_GRADIENT(CrossFill)
KMF_FAKE_GRADIENT(SquareFill)
KMF_FAKE_GRADIENT(ContourFill)
#undef KMF_FAKE_GRADIENT

void FakeBmpFill(IMorMapper*, HDC dc, tagFMEGAPPLINE*, MSPPOLY*, tagFillStylePack* fill, tagRECT* rect,
                 IMorColorTransform*, int)
{
    // Only recorded; the dc is left untouched.
    Record r;
    r.name = "BmpFill";
    r.dc = dc;
    if (rect) r.rect = *rect;
    r.fillData = fill;
    g_log.calls.push_back(r);
}

// The record comes before the null test, so a call that returns no pen is logged but not counted
// in pensCreated. The caller has to delete the pen it gets.
HPEN FakeCreatePenFromPack(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper*)
{
    Record r;
    r.name = "CreatePenFromPack";
    g_log.calls.push_back(r);
    if (!pen || !pen->lpPenData) return nullptr;
    LOGBRUSH lb{BS_SOLID, PenColour(pen, transform), 0};
    static const DWORD kCaps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_SQUARE, PS_ENDCAP_ROUND};
    static const DWORD kJoins[] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
    // Values outside the tables are pulled to the nearest end: a cap of 7 becomes 2 (round), one
    // of -1 becomes 0 (flat).
    const int cap = std::clamp(pen->lpPenData->nCap, 0, 2), join = std::clamp(pen->lpPenData->nJoin, 0, 2);
    ++g_log.pensCreated;
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | kCaps[cap] | kJoins[join],
                        static_cast<DWORD>(std::max(1, pen->lpPenData->nWidth)), &lb, 0, nullptr);
}

int FakePSPassThrough(HDC, const char* text)
{
    // Null text counts as empty but still adds a piece, so the size of psPieces is the number of
    // calls.
    g_log.postscript += text ? text : "";
    g_log.psPieces.emplace_back(text ? text : "");
    return 0;
}

// Sorts the outline's lines in place, closed ones first, and returns two views into that same
// array. Nothing is copied, so the views last only as long as the outline's lines. Order within
// each part is not kept: open O1, closed C1, open O2, closed C2 becomes C2 C1 O2 O1.
void FakeSplit(tagFMEGAPPLINE* outline, tagFMEGAPPLINE* closed, tagFMEGAPPLINE* open)
{
    int nClosed = 0;
    if (outline)
        for (int i = 0; i < outline->nLines; ++i) nClosed += outline->lpLines[i].bClosed ? 1 : 0;
    if (outline && outline->nLines > 0) {
        // f stops at the first open line from the front, b at the last closed line from the back.
        // Once they have met or crossed, the closed lines are all in front.
        int f = 0, b = outline->nLines - 1;
        for (;;) {
            while (f < outline->nLines && outline->lpLines[f].bClosed) ++f;
            while (b >= 0 && !outline->lpLines[b].bClosed) --b;
            if (f >= b) break;
            std::swap(outline->lpLines[f], outline->lpLines[b]);
        }
    }
    const int total = outline ? outline->nLines : 0;
    // An empty part gets a null pointer and a count of 0, also when there is no outline at all.
    if (closed) *closed = nClosed > 0 ? tagFMEGAPPLINE{outline->lpLines, nClosed} : tagFMEGAPPLINE{nullptr, 0};
    if (open)
        *open = total - nClosed > 0 ? tagFMEGAPPLINE{outline->lpLines + nClosed, total - nClosed}
                                    : tagFMEGAPPLINE{nullptr, 0};
}

// Adds up the segments between neighbouring points without closing the figure: (0,0), (3,4),
// (3,10) gives 5 + 6 = 11. Fewer than two points give 0.
float FakeLength(const tagFPOINT* p, int n)
{
    if (!p || n < 2) return 0;
    double s = 0;
    for (int i = 1; i < n; ++i) s += std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
    return static_cast<float>(s);
}

HRESULT FakeMapLengths(IMorMapper*, LONG*, UINT)
{
    return S_OK;
} // identity mapping

// Filled by position, so the entries must stay in the order of the members of KMFRENDERSERVICES.
const KMFRENDERSERVICES kTable = {
    sizeof(KMFRENDERSERVICES),
    FakeParaLine,
    FakeLinearFill,
    FakeRadialFill,
    FakeConicFill,
    FakeCrossFill,
    FakeSquareFill,
    FakeContourFill,
    FakeBmpFill,
    FakeCreatePenFromPack,
    FakePSPassThrough,
    FakeSplit,
    FakeLength,
    FakeMapLengths,
    nullptr, // DrawFillPreview: not served
};

} // namespace

void Install()
{
    KmfSetRenderServices(&kTable);
}
void Uninstall()
{
    KmfSetRenderServices(nullptr);
}
Log& GetLog()
{
    return g_log;
}
void ResetLog()
{
    // Assigns into the same object, so a reference from GetLog stays good, while references to
    // single records do not.
    g_log = Log{};
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> out;
    for (const Record& r : g_log.calls) out.push_back(r.name);
    return out;
}

} // namespace kmf_fake_render
