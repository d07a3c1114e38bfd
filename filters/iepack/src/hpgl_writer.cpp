// The HP-GL writer: pens by colour in order of first use, filled polygons and labels, in
// plotter units of 0.025 mm.
#include "hpgl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace iepack {
namespace {
constexpr int kMaxPens = 255;

long plotter(double mm)
{
    // The clamp keeps the value within a 32-bit long, since lround has no defined result beyond
    // its range. 10 mm become 400 units.
    return std::lround(std::clamp(mm * kPlotterUnitsPerMm, -1e9, 1e9));
}
} // namespace

std::string HpglWriter::pu(PointD p) const
{
    return std::to_string(plotter(p.x)) + "," + std::to_string(plotter(p.y));
}

bool HpglWriter::start(double, double)
{
    return true;
}

// Emits pen, width and line type only where they differ from what the plotter already has. The
// three remembered values must therefore follow every SP, PW and LT written to body_.
void HpglWriter::select(const Rgb& c, double width, Dash dash)
{
    const auto key = std::make_tuple(c.r, c.g, c.b);
    auto it = pens_.find(key);
    int pen;
    if (it != pens_.end()) {
        pen = it->second;
    } else if (static_cast<int>(pens_.size()) < kMaxPens) {
        pen = static_cast<int>(pens_.size()) + 1;
        pens_.emplace(key, pen);
    } else {
        pen = kMaxPens; // more colours than pens: the last one draws the rest
    }
    if (pen != pen_) {
        body_ += "SP" + std::to_string(pen) + ";";
        pen_ = pen;
        // No real width equals -1, so a pen change always writes the width again for the new pen.
        penWidth_ = -1;
    }
    if (std::abs(width - penWidth_) > 1e-6) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "PW%.3f;", width);
        body_ += buf;
        penWidth_ = width;
    }
    const int lt = dash == Dash::Dot          ? 1
                   : dash == Dash::Dash       ? 3
                   : dash == Dash::DashDot    ? 4
                   : dash == Dash::DashDotDot ? 6
                                              : 0;
    if (lt != lineType_) {
        // LT without a number returns to solid lines.
        body_ += lt ? "LT" + std::to_string(lt) + ";" : std::string("LT;");
        lineType_ = lt;
    }
}

void HpglWriter::polyline(const std::vector<PointD>& pts, bool closed, const Stroke& s, Layer)
{
    // A path needs two points; the check also guards the access to pts[0] below.
    if (pts.size() < 2) return;
    std::string path = "PD";
    // The first point is reached with the pen up, so the pen-down list starts at the second. A
    // closed path returns to the first point at its end.
    for (size_t i = 1; i < pts.size(); ++i) path += (i > 1 ? "," : "") + pu(pts[i]);
    if (closed) path += "," + pu(pts[0]);
    path += ";";
    if (closed && s.filled) {
        // The pen is chosen before PM0, so that no pen commands fall between the polygon's points.
        // FP fills the stored polygon, and EP then outlines the same one in the stroke's colour
        // without sending its points again.
        select(s.fillColor, s.width, Dash::Solid);
        body_ += "PU" + pu(pts[0]) + ";PM0;" + path + "PM2;FP;";
        if (s.outlined) {
            select(s.color, s.width, s.dash);
            body_ += "EP;";
        }
        body_ += "PU;";
        return;
    }
    select(s.color, s.width, s.dash);
    body_ += "PU" + pu(pts[0]) + ";" + path + "PU;";
}

void HpglWriter::circle(PointD center, double radius, const Stroke& s)
{
    select(s.color, s.width, s.dash);
    body_ += "PU" + pu(center) + ";CI" + std::to_string(plotter(radius)) + ";PU;";
}

void HpglWriter::label(const Label& l)
{
    std::string text;
    // Control characters are dropped. The semicolon and everything from 0x7F up become a question
    // mark, so the count used for the spacing below still includes them.
    for (char32_t c : l.text)
        if (c >= 0x20 && c < 0x7F && c != ';')
            text += static_cast<char>(c);
        else if (c >= 0x20)
            text += '?';
    if (text.empty() || l.height <= 0) return;
    // Labels are set to a solid hairline, or they would take over the width and dashes of the last
    // line drawn.
    select(l.color, kHairline, Dash::Solid);
    const double rad = l.angle * std::numbers::pi / 180;
    char buf[128];
    // Character cells: the letters a little narrower than their advance
    // (a cell is 1.5 letter widths), the cap height about 0.7 em; in cm.
    const double advance = l.length / static_cast<double>(text.size());
    // The label's length is shared equally among its characters: 30 mm over 10 characters is a 3
    // mm advance, so the letter width is 3 / 1.5 / 10 = 0.2 cm.
    std::snprintf(buf, sizeof buf, "DI%.4f,%.4f;SI%.4f,%.4f;", std::cos(rad), std::sin(rad), advance / 1.5 / 10,
                  l.height * 0.7 / 10);
    // The character 3 ends the label; without it the commands that follow would be drawn as text.
    body_ += "PU" + pu(l.at) + ";" + buf + "LB" + text + "\x03;PU;";
}

bool HpglWriter::finish()
{
    // The header is built last, when the number of pens and their colours are known, but it is
    // written before the body that uses them.
    std::string head = "IN;";
    char buf[96];
    // The plotting area is the page.
    std::snprintf(buf, sizeof buf, "IP0,0,%ld,%ld;SC;", plotter(width_), plotter(height_));
    head += buf;
    if (!pens_.empty()) head += "NP" + std::to_string(std::max<size_t>(pens_.size(), 2)) + ";";
    for (const auto& [rgb, pen] : pens_)
        head += "PC" + std::to_string(pen) + "," + std::to_string(std::get<0>(rgb)) + "," +
                std::to_string(std::get<1>(rgb)) + "," + std::to_string(std::get<2>(rgb)) + ";";
    body_ += "PU;SP0;";
    // The body is written only if the header was, and either failure is reported to the caller.
    return out_.write(head) && out_.write(body_);
}

} // namespace iepack
