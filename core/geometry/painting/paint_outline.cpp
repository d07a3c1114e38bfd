// The styled outline painter.
#include "kmf/internal/geometry/paint_outline.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_draw.h"
#include "render_services_internal.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/interfaces/color_transform.h"

// Gives access to the table of GDI calls that draw, clip or make pens here. It returns a reference
// to one shared static table, so replacing an entry affects later calls from the whole program.
// The initialisers must stay in the field order of KMFPAINTGDI.
KMFPAINTGDI& kmfPaintGdi()
{
    static KMFPAINTGDI table = {::PolyPolyline,  ::PolyPolygon,       ::Polyline,       ::FillPath,
                                ::StrokePath,    ::StrokeAndFillPath, ::SelectClipPath, ::ExtSelectClipRgn,
                                ::SetMiterLimit, ::CreatePen};
    return table;
}

namespace {

// Flattened lines as integer polygons, freed with the holder.
struct IntPolys {
    MSPPOLY ms{nullptr, nullptr, 0};
    explicit IntPolys(const tagFMEGAPPLINE* lines)
    {
        // A null or empty outline leaves the polygon set at zero polygons, which callers test
        // before drawing.
        if (!lines || lines->nLines <= 0) return;
        // The conversion goes through float polygons; they are a temporary and are freed as soon
        // as the integer set exists.
        FPPOLY flat = FMegaPPLineToFPPOLY(lines);
        ms = FPPOLYToMSPPOLY(flat);
        Delete(flat);
    }
    ~IntPolys() { DeleteMSPPOLY(ms); }
    // Two holders of one set would free the same arrays twice, so copying is ruled out.
    IntPolys(const IntPolys&) = delete;
    IntPolys& operator=(const IntPolys&) = delete;
};

// A head is a head whatever its set-back: the chevrons, bars and circles pull
// the line back by nothing, and the shortcuts below would draw a thin pen's
// line without them.
bool NoStartArrow(const tagPenStylePack* p)
{
    return !p->lpStartArrow;
}
bool NoEndArrow(const tagPenStylePack* p)
{
    return !p->lpEndArrow;
}
bool NoArrows(const tagPenStylePack* p)
{
    return NoStartArrow(p) && NoEndArrow(p);
}
bool SolidDash(const tagMORPENSTYLEDATA* d)
{
    return d->dwPattern[0] == kSolidPatternWord && d->dwPattern[1] == kSolidPatternWord;
}
// Tells whether a plain GDI pen is enough: a solid pattern, no heads and a width of at most 1.
// Null pens and packs without pen data are answered with false, so callers need no check first.
bool SimplePen(const tagPenStylePack* p)
{
    return p && p->lpPenData && SolidDash(p->lpPenData) && NoArrows(p) && p->lpPenData->nWidth <= 1;
}

// The kind is the low byte of the type word; higher bits carry flags such as DEVTYPE_GDIPENS. No
// device record means the screen.
DWORD DeviceKind(const tagDEVICETYPE* d)
{
    return d ? (d->dwType & 0xFF) : DEVKIND_SCREEN;
}
DWORD Quality(const tagDEVICETYPE* d)
{
    return d ? d->dwQuality : REDRAW_FULL;
}

// Line runs with one LineTo per point where the device needs it: enhanced
// metafiles. (The other case, systems of the oldest platform family, does not
// arise here.)
const void* LineByLine(const tagDEVICETYPE* d)
{
    // The result is used as a flag, null or not null. The variable is static so that the pointer
    // stays valid after the return.
    static const int kOn = 1;
    return DeviceKind(d) == DEVKIND_EMF ? &kOn : nullptr;
}

COLORREF Convert(IMorColorTransform* t, const tagCOLORDATALITE& c)
{
    // Starting from the unconverted value means the colour passes through as it is when there is
    // no transform.
    DWORD rgb = c.value;
    if (t) t->TransformColor(&c, &rgb);
    return rgb;
}

void DrawPolyPolyline(HDC dc, const MSPPOLY& ms)
{
    if (ms.nPolys <= 0) return;
    // GDI takes these counts as DWORD while the polygon set stores INT, hence the converted copy.
    std::vector<DWORD> counts(ms.lpCounts, ms.lpCounts + ms.nPolys);
    kmfPaintGdi().PolyPolyline(dc, ms.lpPoints, counts.data(), static_cast<DWORD>(ms.nPolys));
}

// The whole outline as one PolyPolyline of its integer polygons. The bare
// lines of wireframes and of the selection's marks come this way, many
// outlines in a row: they are flattened into the thread's buffers.
void DrawOutlinePolyPolyline(HDC dc, const tagFMEGAPPLINE* outline)
{
    // The drawing is written once and takes its buffers as an argument, so it can run with the
    // shared ones or with a local set.
    const auto draw = [&](FlatPolys& flat) {
        FMegaPPLineToFlatPolys(outline, flat);
        if (!flat.counts.empty())
            kmfPaintGdi().PolyPolyline(dc, flat.points.data(), flat.counts.data(),
                                       static_cast<DWORD>(flat.counts.size()));
    };
    // The buffers keep their capacity from one outline to the next, which saves allocations when
    // many are drawn. The busy flag matters because a nested call would overwrite the points that
    // the outer call is still passing to GDI.
    thread_local FlatPolys buffers;
    thread_local bool busy = false;
    if (busy) { // a replaced GDI function drawing an outline from within
        FlatPolys own;
        draw(own);
        return;
    }
    busy = true;
    draw(buffers);
    busy = false;
    // A huge outline's buffers are not kept for the thread's life.
    constexpr size_t kKeptPoints = size_t{1} << 18;
    // The limit is 262144 points and looks at the capacity, since that is the memory held,
    // whatever the last outline needed.
    if (buffers.points.capacity() > kKeptPoints || buffers.line.capacity() > kKeptPoints) buffers = FlatPolys{};
}

// Each polygon with Polyline in pieces of at most 257 points, consecutive
// pieces sharing one point.
void DrawInPieces(HDC dc, const MSPPOLY& ms)
{
    const POINT* p = ms.lpPoints;
    for (int i = 0; i < ms.nPolys; ++i) {
        const int n = ms.lpCounts[i];
        for (int start = 0;;) {
            // With 300 points the first call draws points 0 to 256 and the second starts at 256
            // with the remaining 44. The shared point keeps the line unbroken.
            const int count = n - start < 257 ? n - start : 257;
            kmfPaintGdi().Polyline(dc, p + start, count);
            start += 256;
            // Comparing with n - 1 avoids a last piece of a single point: 257 points go out in one
            // call, 258 in two, the second with two points.
            if (start >= n - 1) break;
        }
        p += n;
    }
}

void FillSolid(HDC dc, const tagFMEGAPPLINE& closedPart, const tagFMEGAPPLINE& openPart, const MSPPOLY& polys,
               COLORREF colour, tagPenStylePack* pen, IMorColorTransform* transform, const tagDEVICETYPE* device,
               bool& penDrawn)
{
    // Fills the closed lines in one colour. The integer polygons are read for metafiles of the old
    // kind only; otherwise the shape goes out as a path, and the caller may pass an empty set.
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Without the null pen the polygon call would also outline the shape with whatever pen the DC
    // holds.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HPEN created = nullptr;
    HGDIOBJ beforeCreated = nullptr;
    if (DeviceKind(device) == DEVKIND_WMF) {
        kmfPaintGdi().PolyPolygon(dc, polys.lpPoints, polys.lpCounts, polys.nPolys);
    } else if (SimplePen(pen)) {
        created = kmfPaintGdi().CreatePen(PS_SOLID, pen->nWidth, Convert(transform, pen->lpPenData->color));
        beforeCreated = SelectObject(dc, created);
        // Closed lines are filled and stroked in one step. Open lines get a path of their own that
        // is stroked only, because filling it would close them.
        FMegaPPLineToPath(dc, &closedPart, LineByLine(device));
        kmfPaintGdi().StrokeAndFillPath(dc);
        if (openPart.nLines > 0) {
            FMegaPPLineToPath(dc, &openPart, LineByLine(device));
            kmfPaintGdi().StrokePath(dc);
        }
        // Tells the caller that the outline has its pen already, so the pen stage is skipped.
        penDrawn = true;
    } else {
        FMegaPPLineToPath(dc, &closedPart, LineByLine(device));
        kmfPaintGdi().FillPath(dc);
    }
    // With the simple pen the pen selected back is the null pen that was
    // current when it was made; the DC keeps it.
    SelectObject(dc, created ? beforeCreated : oldPen);
    SelectObject(dc, oldBrush);
    // Brush and pen are deleted after they have been selected out, because GDI objects must not be
    // deleted while a DC still uses them.
    DeleteObject(brush);
    if (created) DeleteObject(created);
}

// Whether any line flattens to two points or more, as IntPolys keeps them.
bool ClosedLinesFlatten(const tagFMEGAPPLINE& lines)
{
    thread_local FlatPolys buffers;
    FMegaPPLineToFlatPolys(&lines, buffers);
    // The answer is taken before the buffers may be reset, since the reset empties the counts as
    // well.
    const bool any = !buffers.counts.empty();
    constexpr size_t kKeptPoints = size_t{1} << 18;
    if (buffers.points.capacity() > kKeptPoints || buffers.line.capacity() > kKeptPoints) buffers = FlatPolys{};
    return any;
}

void Stroke(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, tagFMEGAPPLINE* outline, IMorMapper* mapper)
{
    // The stroker gets both the flattened polygons and the outline they came from. The polygons
    // belong to this function and last until the call returns.
    FPPOLY flat = FMegaPPLineToFPPOLY(outline);
    kmf::render::ParaLine(dc, pen, transform, flat, outline, mapper);
    Delete(flat);
}

void StrokeWithPackPen(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, tagFMEGAPPLINE* outline,
                       IMorMapper* mapper, const void* lineByLine)
{
    HPEN p = kmf::render::CreatePenFromPack(pen, transform, mapper);
    if (!p) return; // no rendering services: nothing to draw with
    HGDIOBJ old = SelectObject(dc, p);
    // The limit is twice the pen's miter value, so a value of 4 sets 8. It has to be set before
    // the path is stroked.
    kmfPaintGdi().SetMiterLimit(dc, 2.0f * static_cast<float>(pen->lpPenData->nMiter), nullptr);
    // The outline goes out as a path rather than as flattened polygons, and the selected pen is
    // applied by StrokePath.
    FMegaPPLineToPath(dc, outline, lineByLine);
    kmfPaintGdi().StrokePath(dc);
    SelectObject(dc, old);
    DeleteObject(p);
}

void DrawPen(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, const tagFMEGAPPLINE& closedPart,
             const tagFMEGAPPLINE& openPart, IMorColorTransform* transform, tagPenStylePack* pen,
             const tagDEVICETYPE* device)
{
    const tagMORPENSTYLEDATA* data = pen->lpPenData;
    const COLORREF colour = Convert(transform, data->color);
    const bool plainNib = data->fNibProportion == 1.0f;
    const bool strokerCap = data->nCap == PENCAP_STROKER;
    // Picks between GDI pens and the stroker by device kind. The three listed kinds finish inside
    // the switch, and what remains, including a missing device, goes on to the screen code below
    // it.
    switch (DeviceKind(device)) {
    case DEVKIND_PRINTER:
        if (plainNib && !strokerCap && NoArrows(pen))
            StrokeWithPackPen(dc, pen, transform, outline, mapper, nullptr);
        else
            Stroke(dc, pen, transform, outline, mapper);
        return;
    case DEVKIND_WMF:
        // A null device counts as a screen, so the device can be read here. A GDI pen is used only
        // if the flag asks for it and the pen is solid, has a plain nib and carries no heads.
        if (SolidDash(data) && (device->dwType & DEVTYPE_GDIPENS) && plainNib && NoArrows(pen)) {
            LONG width = data->nWidth;
            // The pen's width is converted by the mapper first, because CreatePen is given the
            // number as it stands.
            kmf::render::MapLengths(mapper, &width, 1);
            HPEN p = kmfPaintGdi().CreatePen(PS_SOLID, width, colour);
            HGDIOBJ oldPen = SelectObject(dc, p);
            // PolyPolygon would fill the closed shapes with the current brush; the null brush
            // leaves just their outlines.
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            IntPolys closedPolys(&closedPart);
            if (closedPolys.ms.nPolys > 0)
                kmfPaintGdi().PolyPolygon(dc, closedPolys.ms.lpPoints, closedPolys.ms.lpCounts, closedPolys.ms.nPolys);
            for (int i = 0; i < openPart.nLines; ++i) {
                // Wrapping one record at a time gives a polygon set for that line alone, so the
                // first count is the one to draw. The wrapper borrows the record and frees
                // nothing.
                tagFMEGAPPLINE one{openPart.lpLines + i, 1};
                IntPolys line(&one);
                if (line.ms.nPolys > 0) kmfPaintGdi().Polyline(dc, line.ms.lpPoints, line.ms.lpCounts[0]);
            }
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(p);
        } else {
            Stroke(dc, pen, transform, outline, mapper);
        }
        return;
    case DEVKIND_EMF:
        // With the GDI pen flag the nib and cap no longer matter, but heads still need the
        // stroker.
        if (NoArrows(pen) && ((device->dwType & DEVTYPE_GDIPENS) || (plainNib && !strokerCap)))
            StrokeWithPackPen(dc, pen, transform, outline, mapper, LineByLine(device));
        else
            Stroke(dc, pen, transform, outline, mapper);
        return;
    default: break;
    }
    HPEN p = nullptr;
    if (Quality(device) == REDRAW_LOW) {
        // Low quality draws a line one pixel wide, as a width of 0 means to GDI, and ignores
        // dashes, heads and the real width.
        p = kmfPaintGdi().CreatePen(PS_SOLID, 0, colour);
        HGDIOBJ old = SelectObject(dc, p);
        IntPolys all(outline);
        DrawPolyPolyline(dc, all.ms);
        SelectObject(dc, old);
    } else if (SimplePen(pen)) {
        p = kmfPaintGdi().CreatePen(PS_SOLID, pen->nWidth, colour);
        HGDIOBJ old = SelectObject(dc, p);
        IntPolys all(outline);
        DrawInPieces(dc, all.ms);
        SelectObject(dc, old);
    } else {
        // Whatever a thin solid pen cannot show ends here: heads, patterns and widths above 1.
        Stroke(dc, pen, transform, outline, mapper);
    }
    // The pointer is still null if the stroker did the work; otherwise the pen was selected out in
    // its branch.
    if (p) DeleteObject(p);
}

} // namespace

void PaintFMegaPPLine(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, IMorColorTransform* transform,
                      tagFillStylePack* fill, tagPenStylePack* pen, tagRECT* fillRect, tagDEVICETYPE* device)
{
    // Nothing in the DC has been touched yet, so an empty outline can simply return.
    if (!outline || outline->nLines <= 0 || !outline->lpLines) return;
    // 1. Wireframe, or no colour transform: the plain outline only.
    if (!transform || Quality(device) == REDRAW_WIREFRAME) {
        const bool wire = Quality(device) == REDRAW_WIREFRAME;
        HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
        // Only a real wireframe sets its own pen and brush. Without a transform the lines are
        // drawn with the pen the DC already has.
        if (wire) {
            oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
            oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        }
        DrawOutlinePolyPolyline(dc, outline);
        if (wire) {
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
        }
        return;
    }
    // 2. Closed lines first.
    const int n = outline->nLines;
    // The count of closed lines becomes the border between the two groups, so the fill can take
    // the front part and the pen code can tell both apart.
    int closed = 0;
    for (int i = 0; i < n; ++i) closed += outline->lpLines[i].bClosed ? 1 : 0;
    if (closed < n) {
        int f = 0, b = n - 1;
        // The search runs from both ends and swaps an open line in front with a closed one behind.
        // Open, closed, open, closed becomes closed, closed, open, open after one swap; then f is
        // 2 and b is 1 and the loop ends. The caller's outline is reordered in place, and lines
        // may change their order within a group.
        for (;;) {
            while (f < n && outline->lpLines[f].bClosed) ++f;
            while (b >= 0 && !outline->lpLines[b].bClosed) --b;
            if (f >= b) break;
            std::swap(outline->lpLines[f], outline->lpLines[b]);
        }
    }
    // Both parts borrow the line array of the outline and own nothing. With no open lines the
    // second part has a count of zero, so its pointer past the end is not read.
    const tagFMEGAPPLINE closedPart{outline->lpLines, closed};
    const tagFMEGAPPLINE openPart{outline->lpLines + closed, n - closed};

    // 3. The fill.
    bool penDrawn = false;
    // Open lines take no fill, so at least one closed line is needed. The fill comes ahead of the
    // pen so that the stroke lies on top of it.
    if (fill && fill->lpFillData && fill->lpFillData->nType != FILL_NONE && closed > 0) {
        INT type = fill->lpFillData->nType;
        COLORREF colour = 0;
        if (type == FILL_SOLID) {
            const tagFILLCOLOR& s = fill->lpFillData->solid;
            const tagCOLORDATALITE c{static_cast<DWORD>(s.nType), s.crValue, nullptr};
            colour = Convert(transform, c);
        } else {
            BOOL on = FALSE;
            tagCOLORDATALITE replace{};
            // For gradients and bitmaps the transform may ask for one replacement colour; the fill
            // then continues as a solid one.
            transform->GetReplaceColor(&on, &replace);
            if (on) {
                type = FILL_SOLID;
                colour = Convert(transform, replace);
            }
        }
        // Old metafiles are excluded because their solid fill draws the integer polygons, which
        // the other branch builds.
        if (type == FILL_SOLID && DeviceKind(device) != DEVKIND_WMF) {
            // The fill goes as a path: the integer polygons only tell whether
            // any line flattens to points, which the thread's buffers tell
            // without allocating them.
            if (ClosedLinesFlatten(closedPart))
                FillSolid(dc, closedPart, openPart, MSPPOLY{nullptr, nullptr, 0}, colour, pen, transform, device,
                          penDrawn);
        } else if (IntPolys polys(&closedPart); polys.ms.nPolys > 0) {
            // A fill type outside the known range draws nothing here, and the pen stage still
            // follows.
            if (type == FILL_SOLID)
                FillSolid(dc, closedPart, openPart, polys.ms, colour, pen, transform, device, penDrawn);
            else if (type >= FILL_LINEAR && type <= FILL_BITMAP)
                FillFMegaPPLine(mapper, dc, &polys.ms, outline, fill, fillRect, device, transform);
        }
    }
    // 4. The pen.
    if (!penDrawn && pen && pen->lpPenData && pen->lpPenData->dwPattern[0] != 0 && pen->lpPenData->dwPattern[1] != 0)
        DrawPen(mapper, dc, outline, closedPart, openPart, transform, pen, device);
}

namespace {

// The printer's clip as PostScript, each piece sent as it is formatted.
class PostScriptClip {
public:
    explicit PostScriptClip(HDC dc) : m_dc(dc) {}
    void Send(const char* text)
    {
        kmf::render::PSPassThrough(m_dc, text);
        const char* nl = std::strrchr(text, '\n');
        // The counter holds the characters since the last line break. A piece like " 100 200
        // lineto" has 15, so after the fifth the count is 75, above 70, and a break is sent.
        // Breaks fall between pieces and so do not split a number or an operator.
        m_count = nl ? static_cast<int>(std::strlen(nl + 1)) : m_count + static_cast<int>(std::strlen(text));
        if (m_count > 70) {
            kmf::render::PSPassThrough(m_dc, "\n");
            m_count = 0;
        }
    }
    void Point(const char* format, const tagFPOINT& p)
    {
        // The format must take exactly two integers. Coordinates are rounded to whole units and
        // cast to int to match.
        std::snprintf(m_buffer, sizeof m_buffer, format, static_cast<int>(kmf::geom::Round(p.x)),
                      static_cast<int>(kmf::geom::Round(p.y)));
        Send(m_buffer);
    }
    void EndLine()
    {
        // The break comes first so that closepath stands on a line of its own. Open lines are
        // closed too, as a clip needs closed shapes.
        if (m_count != 0) {
            kmf::render::PSPassThrough(m_dc, "\n");
            m_count = 0;
        }
        Send("closepath\n");
    }

private:
    HDC m_dc;
    int m_count = 0;
    char m_buffer[10000];
};

void SendPostScriptClip(HDC dc, const tagFMEGAPPLINE* outline)
{
    PostScriptClip ps(dc);
    // The gsave stays open when this function returns; FillFMegaPPLine sends the matching grestore
    // after the fill.
    ps.Send("gsave newpath\n");
    for (int i = 0; i < outline->nLines; ++i) {
        const tagFMEGAPLINE& l = outline->lpLines[i];
        if (!l.lpPoints || !l.lpTypes || l.nPoints <= 0) continue;
        ps.Point(" %i %i moveto", l.lpPoints[0]);
        for (int j = 1; j < l.nPoints;) {
            // A segment's type is stored with the point it starts from, so the type before j
            // decides how point j is reached.
            const INT t = l.lpTypes[j - 1];
            if (t == MPT_LINE) {
                ps.Point(" %i %i lineto", l.lpPoints[j]);
                ++j;
            } else if (t == MPT_BEZIER && j + 2 < l.nPoints) {
                // A curve uses two control points and an end point. In a line of four points j is
                // 1, the curve takes points 1 to 3 and j becomes 4, which ends the loop.
                ps.Point(" %i %i", l.lpPoints[j]);
                ps.Point(" %i %i", l.lpPoints[j + 1]);
                ps.Point(" %i %i curveto", l.lpPoints[j + 2]);
                j += 3;
            } else {
                // Other types, and curves with too few points left, move on by one point without
                // output, so the loop still reaches its end.
                ++j;
            }
        }
        ps.EndLine();
    }
    // The clip uses the even-odd rule, in line with the ALTERNATE mode of the region built for
    // other devices.
    ps.Send("eoclip\n");
}

} // namespace

// A private copy of a fill record (head and stops) with its step count
// limited; the record passed in stays as it is.
std::vector<BYTE> LimitedCopy(const tagMORFILLSTYLEDATA* fill, INT limit)
{
    std::vector<BYTE> copy;
    // An empty result means that no copy was made, and the caller then works with the original
    // record.
    if (!fill || fill->cbSize < sizeof(tagMORFILLSTYLEDATA)) return copy;
    // The stops follow the head in the same block, so the full recorded size is copied and not
    // just the structure.
    copy.resize(fill->cbSize);
    std::memcpy(copy.data(), fill, fill->cbSize);
    auto* head = reinterpret_cast<tagMORFILLSTYLEDATA*>(copy.data());
    // The limit can only lower the step count: with a limit of 50, 200 steps become 50 and 20 stay
    // 20.
    if (head->gradient.nSteps > limit) head->gradient.nSteps = limit;
    return copy;
}

void FillFMegaPPLine(IMorMapper* mapper, HDC dc, MSPPOLY* polygons, tagFMEGAPPLINE* outline, tagFillStylePack* fill,
                     tagRECT* fillRect, tagDEVICETYPE* device, IMorColorTransform* transform)
{
    if (!polygons || !outline || !fill || !fill->lpFillData) return;
    tagMORFILLSTYLEDATA* data = fill->lpFillData;
    const INT type = data->nType;
    SelectObject(dc, GetStockObject(NULL_PEN));
    const DWORD quality = Quality(device);
    const DWORD kind = DeviceKind(device);

    // The buffer is declared at this level because the pointer used below may refer into it until
    // the fill is done.
    std::vector<BYTE> limited;
    if (type != FILL_BITMAP && (quality == REDRAW_LOW || quality == REDRAW_GOOD))
        limited = LimitedCopy(data, quality == REDRAW_LOW ? 10 : 50);
    tagMORFILLSTYLEDATA* used = limited.empty() ? data : reinterpret_cast<tagMORFILLSTYLEDATA*>(limited.data());

    // The rectangle places the fill. Without one from the caller the bounds of the polygons take
    // its part.
    tagRECT rect{0, 0, 0, 0};
    if (fillRect)
        rect = *fillRect;
    else
        GetMSPPOLYBoundRect(polygons, &rect, 0);

    enum class Clip { None, PostScript, Outline, Region };
    // Remembers which kind of clip was set up, so that the switch at the end undoes exactly that
    // one.
    Clip clip = Clip::None;
    tagMEGAPPLINE* intOutline = nullptr;
    HRGN saved = nullptr;
    // The clip is left out for the antialias quality, and for a contour fill of a single line that
    // passes the radial test.
    const bool skipClip = quality == REDRAW_ANTIALIAS ||
                          (type == FILL_CONTOUR && outline->nLines == 1 && IsRadiallyMonotone(polygons, data, &rect));
    auto saveClip = [&] {
        saved = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn needs an existing region to copy into and returns 1 only if the DC has a
        // clip. Otherwise the null kept here later means that there was none.
        if (GetClipRgn(dc, saved) != 1) {
            DeleteObject(saved);
            saved = nullptr;
        }
    };
    if (!skipClip) {
        if (kind == DEVKIND_PRINTER) {
            SendPostScriptClip(dc, outline);
            clip = Clip::PostScript;
        } else if (kind == DEVKIND_WMF && type != FILL_BITMAP) {
            // The DC gets no clip in this case; the outline is handed to the gradient painter as
            // integers instead. Bitmap fills on the same device take the region branch at the end.
            intOutline = MegaPPLineFromFMegaPPLine(outline);
            clip = Clip::Outline;
        } else if (kind == DEVKIND_EMF) {
            saveClip();
            FMegaPPLineToPath(dc, outline, LineByLine(device));
            // The path replaces the current clip, whereas the region branch below intersects with
            // it and so keeps limits set by the caller.
            kmfPaintGdi().SelectClipPath(dc, RGN_COPY);
            clip = Clip::Region;
        } else {
            saveClip();
            HRGN rgn = CreatePolyPolygonRgn(polygons->lpPoints, polygons->lpCounts, polygons->nPolys, ALTERNATE);
            kmfPaintGdi().ExtSelectClipRgn(dc, rgn, RGN_AND);
            // The DC works with its own copy of the region, so this one can go at once.
            DeleteObject(rgn);
            clip = Clip::Region;
        }
    }

    if (type == FILL_BITMAP) {
        if (quality == REDRAW_LOW) {
            // Low quality shows a crosshatched shape with a black outline in place of the bitmap.
            // The null pen is selected again afterwards.
            HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, 0xC8C8C8);
            HGDIOBJ oldBrush = SelectObject(dc, hatch);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            kmfPaintGdi().PolyPolygon(dc, polygons->lpPoints, polygons->lpCounts, polygons->nPolys);
            SelectObject(dc, oldBrush);
            DeleteObject(hatch);
            SelectObject(dc, GetStockObject(NULL_PEN));
        } else {
            kmf::render::BmpFill(mapper, dc, outline, polygons, fill, &rect, transform, 0);
        }
    } else {
        // The painter gets the record with limited steps if one was made. The integer outline is
        // null except for old metafiles.
        kmf::render::GradientFill(type, dc, outline, polygons, used, &rect, transform, device ? device->dwType : 0,
                                  intOutline);
    }

    switch (clip) {
    case Clip::PostScript: kmf::render::PSPassThrough(dc, "grestore\n"); break;
    case Clip::Outline: Delete(intOutline); break;
    case Clip::Region:
        // Puts back the clip that was saved. If there was none the handle is null, which removes
        // the clip set above.
        SelectClipRgn(dc, saved);
        if (saved) DeleteObject(saved);
        break;
    case Clip::None: break;
    }
}
