// HP-GL: plotter units of 0.025 mm, y up, the origin at the page's
// bottom-left. Each colour gets a pen (numbered in order of first use, its
// colour and width set with PC and PW); filled areas are filled polygons
// (PM, FP) edged when they have a pen; text is labels (LB) of the em
// height along the run's direction. Bitmaps are framed.
#pragma once

#include "line_canvas.h"

#include <map>
#include <string>
#include <tuple>

namespace iepack {

inline constexpr double kPlotterUnitsPerMm = 40.0;

class HpglWriter final : public LineCanvas {
public:
    using LineCanvas::LineCanvas;
    bool finish() override;

protected:
    bool start(double width, double height) override;
    void polyline(const std::vector<PointD>& pts, bool closed, const Stroke& s, Layer layer) override;
    void circle(PointD center, double radius, const Stroke& s) override;
    void label(const Label& l) override;

private:
    void select(const Rgb& color, double width, Dash dash);
    std::string pu(PointD p) const;

    std::string body_;
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, int> pens_;
    int pen_ = 0;
    double penWidth_ = -1;
    int lineType_ = -1;
};

} // namespace iepack
