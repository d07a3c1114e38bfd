// The common part of the line formats (DXF, HP-GL): ellipses flattened,
// geometry clipped to the clip region's bounding box, page coordinates
// turned into the formats' own (mm, y up, origin at the page's bottom-left),
// and the output the format's writer puts its bytes to when it finishes.
#pragma once

#include "canvas.h"
#include "output.h"

#include <optional>

namespace iepack {

class LineCanvas : public Canvas {
public:
    explicit LineCanvas(Output& out) : out_(out) {}
    bool begin(double width, double height) override;
    void setClip(const Clip& clip) override;
    void figures(const std::vector<Figure>& figs, const Brush* fill, bool evenOdd, const Pen* pen) override;
    void ellipse(const RectD& box, const Brush* fill, const Pen* pen) override;
    void text(const TextRun& run) override;
    void image(const RectD& dest, const Image& img) override;

protected:
    // How a line is drawn. filled: the outline of a filled area (a format
    // that can fill may fill it in color).
    struct Stroke {
        Rgb color;
        double width = kHairline; // mm
        Dash dash = Dash::Solid;
        bool filled = false;
        bool outlined = true; // false: an area without a pen
        Rgb fillColor;
    };
    enum class Layer { Drawing, Images };
    // Points in output coordinates (mm, y up).
    virtual bool start(double width, double height) = 0;
    virtual void polyline(const std::vector<PointD>& pts, bool closed, const Stroke& s, Layer layer) = 0;
    virtual void circle(PointD center, double radius, const Stroke& s) = 0;
    // A run of text from its baseline start (output coordinates).
    struct Label {
        PointD at;
        double height = 0; // the em height, mm
        double angle = 0;  // degrees counter-clockwise
        double length = 0; // along the baseline, mm
        std::u32string text;
        std::string face;
        Rgb color;
    };
    virtual void label(const Label& l) = 0;

    PointD toOutput(PointD p) const { return {p.x, height_ - p.y}; }
    Output& out_;
    double width_ = 0, height_ = 0;

private:
    void emit(std::vector<PointD> pts, bool closed, const Stroke& s, Layer layer);
    std::optional<RectD> clip_;
};

// The points of an ellipse's outline.
std::vector<PointD> ellipsePoints(const RectD& box, int segments);

} // namespace iepack
