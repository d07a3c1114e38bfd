// Paths: the device's path read back when a fill-path, stroke-path or
// clip-path record uses it, and the point-and-type lists of the poly-draw
// records, become one curve with a line per figure. A malformed sequence
// of point types makes nothing at all.
#include "import_state.h"

#include <vector>

namespace kmf::mfi {

namespace {

// The two lists run in parallel: each type says what its point is, the start of a line or bezier,
// a control point, or the figure's end.
struct PathFigure {
    std::vector<POINT> points; // input coordinates
    std::vector<INT> types;
    bool closed = false;
    // An index into the input arrays, not into points, so that a closing line can go back to the
    // figure's start.
    size_t first = 0;
};

bool Same(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}

// The figures of a path, or false for a malformed one.
bool Figures(const POINT* p, const BYTE* t, size_t n, bool close, std::vector<PathFigure>& out)
{
    // The first type is tested by mask, so a close bit beside the move is let through here; later
    // types must match exactly.
    if (n == 0 || (t[0] & PT_MOVETO) != PT_MOVETO) return false;
    enum class Step { Segment, SecondControl, EndControl, Close, Done };
    out.assign(1, PathFigure{});
    size_t i = 1;
    Step step = Step::Segment;
    // Output runs one point behind input, since a point's type depends on what follows it. A move
    // and two lines read as p0 LINE, p1 LINE, and p2 END once the input is used up.
    auto append = [&](size_t k, INT type) {
        out.back().points.push_back(p[k]);
        out.back().types.push_back(type);
    };
    while (step != Step::Done) {
        PathFigure& f = out.back();
        switch (step) {
        case Step::Segment:
            if (i == n) {
                if (close) {
                    step = Step::Close;
                } else {
                    append(n - 1, MPT_END);
                    // An open path that comes back to its starting point counts as closed, even
                    // though no record asked for it.
                    if (Same(p[n - 1], p[f.first])) out.back().closed = true;
                    step = Step::Done;
                }
                break;
            }
            switch (t[i]) {
            case PT_MOVETO:
                // An empty figure has only had its start set, by an earlier move or by a close, so
                // this move just replaces that start.
                if (f.points.empty()) {
                    f.first = i;
                    ++i;
                } else if (close) {
                    // The index stays on the move: the Close step ends the figure and starts an
                    // empty one, and the same move is then read again as its start.
                    step = Step::Close;
                } else {
                    append(i - 1, MPT_END);
                    if (Same(p[i - 1], p[out.back().first])) out.back().closed = true;
                    out.push_back(PathFigure{});
                    out.back().first = i;
                    ++i;
                }
                break;
            case PT_LINETO:
                append(i - 1, MPT_LINE);
                ++i;
                break;
            case PT_LINETO | PT_CLOSEFIGURE:
                append(i - 1, MPT_LINE);
                ++i;
                step = Step::Close;
                break;
            case PT_BEZIERTO:
                append(i - 1, MPT_BEZIER);
                ++i;
                step = Step::SecondControl;
                break;
            default: return false;
            }
            break;
        case Step::SecondControl:
            // A bezier needs three points in a row, and only the third may carry the close bit.
            // Running out of points before then makes the whole path malformed.
            if (i == n || t[i] != PT_BEZIERTO) return false;
            append(i - 1, MPT_CONTROL1);
            ++i;
            step = Step::EndControl;
            break;
        case Step::EndControl:
            if (i == n) return false;
            if (t[i] == PT_BEZIERTO) {
                append(i - 1, MPT_CONTROL2);
                ++i;
                step = Step::Segment;
            } else if (t[i] == (PT_BEZIERTO | PT_CLOSEFIGURE)) {
                append(i - 1, MPT_CONTROL2);
                ++i;
                step = Step::Close;
            } else {
                return false;
            }
            break;
        case Step::Close: {
            // Copied because the push_back below can move the figures and leave f dangling.
            const size_t first = f.first;
            // If the last point already lies on the start it becomes the end itself; otherwise a
            // line back to a repeated start is added. A triangle of three distinct points thus
            // gives four: LINE, LINE, LINE, END.
            if (Same(p[i - 1], p[first])) {
                append(i - 1, MPT_END);
            } else {
                append(i - 1, MPT_LINE);
                append(first, MPT_END);
            }
            out.back().closed = true;
            out.push_back(PathFigure{});
            out.back().first = first;
            step = i == n ? Step::Done : Step::Segment;
            break;
        }
        case Step::Done: break;
        }
    }
    // A close always opens another figure, which stays empty when the input ends there.
    if (out.back().points.empty()) out.pop_back();
    return !out.empty();
}

} // namespace

void mfiConvertPath(tagMFIMPORTSTATE& state, const POINT* points, const BYTE* types, size_t count, bool fill, bool pen,
                    bool world, bool close)
{
    if (!mfiMappingUsable(state)) return;
    std::vector<PathFigure> figures;
    // On failure the list may hold the figures read so far; returning here drops them, so no
    // partial curve is made.
    if (!Figures(points, types, count, close, figures)) return;
    std::vector<Figure> mapped(figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
        Figure& m = mapped[i];
        m.points.reserve(figures[i].points.size());
        for (const POINT& p : figures[i].points) m.points.push_back(mfiMapPoint(state, p.x, p.y, world));
        m.types = std::move(figures[i].types);
        m.closed = figures[i].closed;
    }
    RecordBuffer record = mfiBuildCurve(mapped, true);
    if (record.empty()) return;
    mfiSetStyleRefs(state, record, fill, pen);
    mfiSendObject(state, record);
}

// Has to run before the record is played: filling or stroking a path discards it from the device,
// and GetPath would then find nothing.
void mfiConvertDevicePath(tagMFIMPORTSTATE& state, HDC device, bool fill, bool pen, bool close)
{
    // With a size of 0 GetPath only reports the number of points; it gives -1 on failure, as when
    // the path bracket is still open.
    const INT n = GetPath(device, nullptr, nullptr, 0);
    if (n <= 0) return;
    std::vector<POINT> points(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    if (GetPath(device, points.data(), types.data(), n) != n) return;
    // The device reports its path in its logical coordinates, before the
    // world transform: the importer applies it as for any other point.
    mfiConvertPath(state, points.data(), types.data(), points.size(), fill, pen, true, close);
}

void mfiConvertPolyDraw(tagMFIMPORTSTATE& state, const kvmeta::EmfPolyDraw& p)
{
    // Inside a path bracket the record only adds to the device's path, which is converted when a
    // later record uses it.
    if (state.dc.inPath) return;
    const size_t n = p.points.count;
    if (n < 2) return;
    // The point span is tested before it is widened below, as widening reads every point it
    // claims.
    const uint8_t* typeBytes = p.points.fits() ? p.types : nullptr;
    if (!typeBytes) return;
    const std::vector<POINT> points = p.points.widened();
    mfiConvertPath(state, points.data(), typeBytes, n, true, true, true, false);
}

} // namespace kmf::mfi
