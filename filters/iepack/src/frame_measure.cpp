// The frame of a Windows metafile: a placeable header's box, else the
// window the picture sets, else the bounds of what it draws.
#include "wmf_player.h"

#include "win/metafile_reader.h"
#include "win/metafile_walker.h"

#include <algorithm>
#include <cmath>

namespace iepack {

namespace {

using kvmeta::Reader;

// Collects the extent of what is drawn.
class BoundsCanvas final : public Canvas {
public:
    bool begin(double, double) override { return true; }
    void setClip(const Clip&) override {}
    // Every point counts, whatever brush or pen goes with it; the pen's width is not added to the
    // bounds.
    void figures(const std::vector<Figure>& figs, const Brush*, bool, const Pen*) override
    {
        for (const Figure& f : figs)
            for (const PointD& p : f.pts) add(p);
    }
    void ellipse(const RectD& box, const Brush*, const Pen*) override
    {
        add({box.left, box.top});
        add({box.right, box.bottom});
    }
    void text(const TextRun& run) override
    {
        // Only the two ends of the baseline count, not the height of the letters.
        add(run.baselineStart);
        add(run.baselineEnd);
    }
    void image(const RectD& dest, const Image&) override
    {
        add({dest.left, dest.top});
        add({dest.right, dest.bottom});
    }
    bool finish() override { return true; }

    bool any = false;
    RectD box;

private:
    void add(PointD p)
    {
        // A NaN or infinite coordinate would spoil the box for all later points, so such points
        // are left out.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (!any) {
            // The first point sets all four sides; otherwise the box's initial values would be
            // counted as drawn.
            box = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
};

// The window a plain metafile sets for itself, read through the reader.
class WindowOf final : public kvmeta::WmfBackend {
public:
    bool windowExt(SIZE e) override
    {
        // Records with fewer than two parameters are passed over. Of several valid ones the last
        // wins, and a last one with a zero side clears haveExt again.
        if (record().paramCount() >= 2) {
            width = e.cx;
            height = e.cy;
            haveExt = width != 0 && height != 0;
        }
        return true;
    }
    bool windowOrg(POINT p) override
    {
        if (record().paramCount() >= 2) {
            left = p.x;
            top = p.y;
        }
        return true;
    }

    bool haveExt = false;
    double left = 0, top = 0, width = 0, height = 0;
};

bool windowOf(Reader& reader, double& left, double& top, double& width, double& height)
{
    WindowOf w;
    kvmeta::walkRecords(reader, w);
    // The walk has moved the reader on, and measure() may play the same records again if no window
    // was found.
    reader.rewind();
    left = w.left;
    top = w.top;
    // Width and height are written only on success, so the caller may read them only when the
    // result is true.
    if (w.haveExt) {
        width = w.width;
        height = w.height;
    }
    return w.haveExt;
}

} // namespace

PlayResult measure(const uint8_t* data, size_t size, Frame& frame)
{
    Reader reader(data, size);
    if (reader.format() != Reader::Format::Wmf) return PlayResult::NotMetafile;
    // A header that claims more bits than there are: the file was cut, even
    // where an end record happens to close what is left.
    const size_t available = size - (reader.hasPlaceable() ? kvmeta::PlaceableHeader::kSize : 0);
    // The header counts 16-bit words, hence the doubling, done in 64 bits so that a huge count
    // cannot wrap round and pass.
    if (static_cast<uint64_t>(reader.wmfHeader().mtSize) * 2 > available) return PlayResult::Damaged;
    frame = Frame{};
    const kvmeta::PlaceableHeader& ph = reader.placeable();
    // A placeable header with no units per inch or an empty box is ignored, and the frame comes
    // from the window or the drawing.
    if (reader.hasPlaceable() && ph.unitsPerInch > 0 && ph.right != ph.left && ph.bottom != ph.top) {
        // The box may be given mirrored, so the sides are sorted; the frame's left and top are the
        // smaller values.
        frame.left = std::min(ph.left, ph.right);
        frame.right = std::max(ph.left, ph.right);
        frame.top = std::min(ph.top, ph.bottom);
        frame.bottom = std::max(ph.top, ph.bottom);
        frame.unitsPerInch = ph.unitsPerInch;
        frame.originX = frame.left;
        frame.originY = frame.top;
    } else {
        double l, t, w, h;
        if (windowOf(reader, l, t, w, h)) {
            // A negative extent runs the other way: origin 0 with width -500 gives a frame from
            // -500 to 0.
            frame.left = std::min(l, l + w);
            frame.right = std::max(l, l + w);
            frame.top = std::min(t, t + h);
            frame.bottom = std::max(t, t + h);
            frame.originX = frame.left;
            frame.originY = frame.top;
        } else {
            // Neither: the picture's units are pixels of a screen, and its
            // frame what it draws.
            Frame probe;
            probe.left = probe.top = 0;
            probe.right = probe.bottom = 1;
            // One logical unit is made one pixel of 1/96 inch, about 0.2646 mm, so dividing the
            // bounds by the same length below turns them back into units.
            probe.width = probe.height = 25.4 / 96;
            BoundsCanvas bounds;
            const PlayResult res = playRecords(reader, probe, bounds);
            if (res != PlayResult::Ok) return res;
            if (!bounds.any) return PlayResult::Empty;
            const double unit = 25.4 / 96;
            // Rounded outwards so that nothing drawn is cut off: a right edge at 26.5 mm is 100.16
            // units and becomes 101.
            frame.left = std::floor(bounds.box.left / unit);
            frame.top = std::floor(bounds.box.top / unit);
            frame.right = std::ceil(bounds.box.right / unit);
            frame.bottom = std::ceil(bounds.box.bottom / unit);
            // A single vertical or horizontal line has no extent on one axis. One unit is added
            // there, or the check at the end would call the picture empty.
            if (frame.right == frame.left) frame.right += 1;
            if (frame.bottom == frame.top) frame.bottom += 1;
        }
        frame.unitsPerInch = 96;
    }
    // Units to millimetres: 960 units at 96 per inch are 10 inches, or 254 mm.
    frame.width = (frame.right - frame.left) * 25.4 / frame.unitsPerInch;
    frame.height = (frame.bottom - frame.top) * 25.4 / frame.unitsPerInch;
    // Written as negated comparisons so that a NaN size also counts as empty.
    if (!(frame.width > 0) || !(frame.height > 0)) return PlayResult::Empty;
    return PlayResult::Ok;
}

} // namespace iepack
