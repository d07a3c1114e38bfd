// What the metafile player hands the writers: drawing calls in page
// coordinates (millimetres from the frame's top-left corner, y down) with
// their pens, brushes and fonts resolved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iepack {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct PointD {
    double x = 0, y = 0;
};

struct RectD {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool empty() const { return !(right > left) || !(bottom > top); }
    bool operator==(const RectD&) const = default;
};

enum class Dash { Solid, Dash, Dot, DashDot, DashDotDot };
enum class Cap { Round, Square, Flat };
enum class Join { Round, Bevel, Miter };

struct Pen {
    double width = 0; // mm, never below the hairline
    Dash dash = Dash::Solid;
    Cap cap = Cap::Round;
    Join join = Join::Round;
    Rgb color;
};

enum class Hatch { None, Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };

struct Brush {
    Rgb color;
    Hatch hatch = Hatch::None;
    // Hatched brushes paint their gaps in this colour when set.
    bool opaqueBack = false;
    Rgb back;
};

// A figure: points joined by straight lines; closed ones return to the first.
struct Figure {
    std::vector<PointD> pts;
    bool closed = false;
};

struct Font {
    std::string face;   // the family the font matched
    double em = 0;      // em height, mm
    double ascent = 0;  // mm above the baseline
    double descent = 0; // mm below it
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
};

// A run of text: its characters with the pen position of each (where the
// metafile's advances put them), all on one baseline.
struct TextRun {
    std::u32string text;
    std::vector<PointD> origins;       // baseline position of each character
    PointD baselineStart, baselineEnd; // the run's extent along its baseline
    double angle = 0;                  // degrees, counter-clockwise on the page
    Font font;
    Rgb color;
};

// 8-bit RGBA pixels, top row first, not premultiplied.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The clip: the union of rectangles, or everything.
struct Clip {
    bool all = true;
    std::vector<RectD> rects;
    bool operator==(const Clip&) const = default;
    RectD bounds() const;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    // Called once before anything else: the page, mm.
    virtual bool begin(double width, double height) = 0;
    virtual void setClip(const Clip& clip) = 0;
    // fill and pen may be null (not filled, not outlined).
    virtual void figures(const std::vector<Figure>& figs, const Brush* fill, bool evenOdd, const Pen* pen) = 0;
    virtual void ellipse(const RectD& box, const Brush* fill, const Pen* pen) = 0;
    virtual void text(const TextRun& run) = 0;
    // The image fills dest (which may be flipped: right < left or bottom < top).
    virtual void image(const RectD& dest, const Image& img) = 0;
    // Completes the output; false when the writer failed.
    virtual bool finish() = 0;
};

// The width of a cosmetic pen and the thinnest line drawn: one screen pixel.
inline constexpr double kHairline = 25.4 / 96.0;

} // namespace iepack
