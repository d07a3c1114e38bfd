// DXF R12 (AC1009): millimetres, y up, the origin at the page's bottom-left.
// Lines and outlines are POLYLINE entities (closed ones flagged closed, wide
// pens as the polyline's width), whole circles CIRCLE entities, text TEXT
// entities from the baseline start with the em height, colours the nearest
// of the standard colour index. Bitmaps are framed on the layer "IMAGES".
#pragma once

#include "line_canvas.h"

#include <set>
#include <string>

namespace iepack {

class DxfWriter final : public LineCanvas {
public:
    using LineCanvas::LineCanvas;
    bool finish() override;

protected:
    bool start(double width, double height) override;
    void polyline(const std::vector<PointD>& pts, bool closed, const Stroke& s, Layer layer) override;
    void circle(PointD center, double radius, const Stroke& s) override;
    void label(const Label& l) override;

private:
    void group(int code, const std::string& value);
    void group(int code, double value);
    void group(int code, int value);
    std::string styleOf(const std::string& face);

    std::string entities_; // written after the tables, which name the styles used
    std::set<std::string> styles_;
};

// The nearest entry of the standard colour index (1-255) to a colour.
int nearestColorIndex(const Rgb& c);

} // namespace iepack
