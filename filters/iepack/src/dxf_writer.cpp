// The DXF R12 writer: polylines, circles and text entities, colours as the nearest of the
// standard colour index.
#include "dxf_writer.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace iepack {
namespace {

// The standard colour index: seven named colours, greys, and 24 hues in
// five shades, each full and half saturated.
const std::array<Rgb, 256>& colorIndex()
{
    // Built once, on the first call, and shared after that. Entry 0 stays zero and is no
    // candidate, since the search starts at 1.
    static const std::array<Rgb, 256> table = [] {
        std::array<Rgb, 256> t{};
        t[1] = {255, 0, 0};
        t[2] = {255, 255, 0};
        t[3] = {0, 255, 0};
        t[4] = {0, 255, 255};
        t[5] = {0, 0, 255};
        t[6] = {255, 0, 255};
        t[7] = {255, 255, 255}; // white on dark screens, black on paper
        t[8] = {128, 128, 128};
        t[9] = {192, 192, 192};
        static constexpr double kShade[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
        for (int i = 10; i < 250; ++i) {
            // The integer division groups ten entries per hue, 15 degrees apart: 10-19 are hue 0,
            // 20-29 hue 15, 240-249 hue 345. Within a group each pair shares a shade, and the odd
            // entry of the pair is the half-saturated one.
            const double hue = ((i - 10) / 10) * 15.0;
            const double v = kShade[((i - 10) % 10) / 2];
            const double sat = (i % 2) ? 0.5 : 1.0;
            // Hue, saturation and value to RGB. Entry 33 has hue 30, v 0.65 and sat 0.5, so c =
            // 0.325, h6 = 0.5 and x = 0.1625.
            const double c = v * sat, h6 = hue / 60.0, x = c * (1 - std::abs(std::fmod(h6, 2.0) - 1));
            double r = 0, g = 0, b = 0;
            if (h6 < 1)
                r = c, g = x;
            else if (h6 < 2)
                r = x, g = c;
            else if (h6 < 3)
                g = c, b = x;
            else if (h6 < 4)
                g = x, b = c;
            else if (h6 < 5)
                r = x, b = c;
            else
                r = c, b = x;
            // Lifts all three channels so that the strongest equals v. For entry 33, m = 0.325
            // gives 0.65, 0.4875 and 0.325, stored as (166, 124, 83).
            const double m = v - c;
            t[i] = {static_cast<uint8_t>(std::lround((r + m) * 255)), static_cast<uint8_t>(std::lround((g + m) * 255)),
                    static_cast<uint8_t>(std::lround((b + m) * 255))};
        }
        // Entries 250 to 255 run from dark grey to full white, so 255 holds the same colour as
        // entry 7.
        static constexpr uint8_t kGreys[6] = {51, 91, 132, 173, 214, 255};
        for (int i = 0; i < 6; ++i) t[250 + i] = {kGreys[i], kGreys[i], kGreys[i]};
        return t;
    }();
    return table;
}

std::string number(double v)
{
    // A small negative value such as -0.00003 would print as "-0.0000"; anything that rounds to
    // zero at four decimals is written as plain zero instead.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4f", std::abs(v) < 5e-5 ? 0.0 : v);
    return buf;
}

// The names returned here must match those in the LTYPE table that finish() writes, because
// entities refer to line types by name. A dash style without its own case draws solid.
const char* lineTypeOf(Dash d)
{
    switch (d) {
    case Dash::Dash: return "DASHED";
    case Dash::Dot: return "DOT";
    case Dash::DashDot: return "DASHDOT";
    case Dash::DashDotDot: return "DIVIDE";
    default: return "CONTINUOUS";
    }
}

// Text in the drawing's code page: ASCII as it is, everything else as
// \U+XXXX escapes.
std::string dxfText(const std::u32string& text)
{
    std::string s;
    for (char32_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else if (c >= 0xA0 && c <= 0xFFFF && c != 0xFFFD) {
            // Four hex digits hold codes up to U+FFFF: U+00E9 becomes \U+00E9. Control characters,
            // the replacement character and codes above U+FFFF add nothing, so the result can be
            // empty although the input was not; label() checks for that.
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s;
}

} // namespace

int nearestColorIndex(const Rgb& c)
{
    // Black plots as colour 7 (the foreground) on paper.
    if (c.r < 24 && c.g < 24 && c.b < 24) return 7;
    const auto& t = colorIndex();
    int best = 1;
    // Negative means no candidate has been measured yet, so the first entry is taken whatever its
    // distance.
    long bestD = -1;
    for (int i = 1; i < 256; ++i) {
        // Entry 7 changes with the background, so it is left to the near-black case above; pure
        // white finds entry 255 instead.
        if (i == 7) continue;
        const long dr = t[i].r - c.r, dg = t[i].g - c.g, db = t[i].b - c.b;
        // Squared distance with green weighted most and blue least. The largest possible value, 9
        // * 255 * 255 = 585225, fits a 32-bit long.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison keeps the lowest index on a tie: pure red stays 1 although entry
        // 10 is the same colour.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Appends one code and value pair, each on its own line, with the code right-aligned to three
// columns. Everything goes to entities_, also the header and tables, which is why finish() first
// moves the drawing out of the way.
void DxfWriter::group(int code, const std::string& value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%3d\n", code);
    entities_ += buf;
    entities_ += value;
    entities_ += '\n';
}
void DxfWriter::group(int code, double value)
{
    // The type of the argument chooses the format: 0.0 is written as "0.0000" and 0 as "0". Keep
    // coordinates as doubles and flags and counts as ints in the calls.
    group(code, number(value));
}
void DxfWriter::group(int code, int value)
{
    group(code, std::to_string(value));
}

bool DxfWriter::start(double, double)
{
    // Nothing is written yet, because the tables must name the text styles and those are known
    // only once all labels have been drawn.
    return true;
}

std::string DxfWriter::styleOf(const std::string& face)
{
    // Style names: letters, digits and a few marks.
    std::string name;
    // "Times New Roman" becomes "Times_New_Roman". The cast matters because isalnum is undefined
    // for negative char values, which bytes above 127 can be.
    for (char c : face) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    if (name.empty()) return "STANDARD";
    // The set keeps one entry per name, so faces that map to the same name share a style in the
    // table.
    styles_.insert(name);
    return name;
}

void DxfWriter::polyline(const std::vector<PointD>& pts, bool closed, const Stroke& s, Layer layer)
{
    group(0, std::string("POLYLINE"));
    group(8, std::string(layer == Layer::Images ? "IMAGES" : "0"));
    group(6, std::string(lineTypeOf(s.dash)));
    group(62, nearestColorIndex(s.color));
    // Announces that VERTEX entities follow, which SEQEND has to close. The zero point after it is
    // only a placeholder; the real coordinates are in the vertices.
    group(66, 1);
    group(10, 0.0);
    group(20, 0.0);
    group(30, 0.0);
    // The flag draws the closing segment, so the first point is not repeated at the end of the
    // list.
    group(70, closed ? 1 : 0);
    // Pens wider than a hairline draw with the polyline's own width.
    if (s.outlined && s.width > kHairline * 1.5) {
        // Start and end width are equal, which gives every segment a constant width.
        group(40, s.width);
        group(41, s.width);
    }
    for (const PointD& p : pts) {
        group(0, std::string("VERTEX"));
        group(8, std::string(layer == Layer::Images ? "IMAGES" : "0"));
        group(10, p.x);
        group(20, p.y);
        group(30, 0.0);
    }
    group(0, std::string("SEQEND"));
    group(8, std::string(layer == Layer::Images ? "IMAGES" : "0"));
}

void DxfWriter::circle(PointD center, double radius, const Stroke& s)
{
    group(0, std::string("CIRCLE"));
    group(8, std::string("0"));
    group(6, std::string(lineTypeOf(s.dash)));
    group(62, nearestColorIndex(s.color));
    group(10, center.x);
    group(20, center.y);
    group(30, 0.0);
    group(40, radius);
}

void DxfWriter::label(const Label& l)
{
    const std::string text = dxfText(l.text);
    // Must come before the first group() call, so that a skipped label leaves neither half an
    // entity nor a style in the table.
    if (text.empty() || l.height <= 0) return;
    group(0, std::string("TEXT"));
    group(8, std::string("0"));
    group(62, nearestColorIndex(l.color));
    group(10, l.at.x);
    group(20, l.at.y);
    group(30, 0.0);
    group(40, l.height);
    group(1, text);
    if (l.angle != 0) group(50, l.angle);
    // Besides returning the name, this registers the style that finish() lists in the STYLE table.
    group(7, styleOf(l.face));
}

bool DxfWriter::finish()
{
    std::string body;
    // Takes the entities out, so that the group() calls below build the header and tables in an
    // empty buffer; the entities are added back after them.
    body.swap(entities_);
    // Header: version, code page and extents.
    group(0, std::string("SECTION"));
    group(2, std::string("HEADER"));
    group(9, std::string("$ACADVER"));
    group(1, std::string("AC1009"));
    group(9, std::string("$DWGCODEPAGE"));
    group(3, std::string("ANSI_1252"));
    group(9, std::string("$EXTMIN"));
    group(10, 0.0);
    group(20, 0.0);
    group(30, 0.0);
    group(9, std::string("$EXTMAX"));
    // The extents are the page size, not the bounds of what was drawn.
    group(10, width_);
    group(20, height_);
    group(30, 0.0);
    group(9, std::string("$LIMMIN"));
    group(10, 0.0);
    group(20, 0.0);
    group(9, std::string("$LIMMAX"));
    group(10, width_);
    group(20, height_);
    group(0, std::string("ENDSEC"));

    group(0, std::string("SECTION"));
    group(2, std::string("TABLES"));
    // Line types, their lengths in mm.
    struct LineType {
        const char* name;
        const char* description;
        std::vector<double> pattern;
    };
    // Positive lengths are dashes, negative ones gaps and zero a dot.
    const LineType types[] = {{"CONTINUOUS", "Solid line", {}},
                              {"DASHED", "__ __ __", {3.0, -1.0}},
                              {"DOT", ". . . .", {0.0, -1.0}},
                              {"DASHDOT", "__ . __ .", {3.0, -1.0, 0.0, -1.0}},
                              {"DIVIDE", "__ . . __", {3.0, -1.0, 0.0, -1.0, 0.0, -1.0}}};
    group(0, std::string("TABLE"));
    group(2, std::string("LTYPE"));
    group(70, static_cast<int>(std::size(types)));
    for (const LineType& t : types) {
        group(0, std::string("LTYPE"));
        group(2, std::string(t.name));
        group(70, 0);
        group(3, std::string(t.description));
        group(72, 65);
        group(73, static_cast<int>(t.pattern.size()));
        double total = 0;
        // The pattern's full length counts gaps as well: DASHDOT gives 3 + 1 + 0 + 1 = 5.
        for (double d : t.pattern) total += std::abs(d);
        group(40, total);
        for (double d : t.pattern) group(49, d);
    }
    group(0, std::string("ENDTAB"));
    group(0, std::string("TABLE"));
    group(2, std::string("LAYER"));
    // The count must agree with the layers in the loop below, which are the two that polyline()
    // can name.
    group(70, 2);
    for (const char* layer : {"0", "IMAGES"}) {
        group(0, std::string("LAYER"));
        group(2, std::string(layer));
        group(70, 0);
        group(62, layer[0] == '0' ? 7 : 8);
        group(6, std::string("CONTINUOUS"));
    }
    group(0, std::string("ENDTAB"));
    group(0, std::string("TABLE"));
    group(2, std::string("STYLE"));
    // One more than the collected styles, for STANDARD, which is written even when no label used
    // it.
    group(70, static_cast<int>(styles_.size() + 1));
    auto style = [&](const std::string& name, const std::string& font) {
        group(0, std::string("STYLE"));
        group(2, name);
        group(70, 0);
        // A height of 0 leaves the style without a fixed size, so the height of each TEXT entity
        // applies.
        group(40, 0.0);
        group(41, 1.0);
        group(50, 0.0);
        group(71, 0);
        group(42, 2.5);
        group(3, font);
        group(4, std::string());
    };
    style("STANDARD", "txt");
    for (const std::string& s : styles_) style(s, s);
    group(0, std::string("ENDTAB"));
    group(0, std::string("ENDSEC"));

    group(0, std::string("SECTION"));
    group(2, std::string("ENTITIES"));
    entities_ += body;
    group(0, std::string("ENDSEC"));
    group(0, std::string("EOF"));
    return out_.write(entities_);
}

} // namespace iepack
