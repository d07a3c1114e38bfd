// The PDF and EPS canvas over cairo's surfaces: figures, ellipses, text in fontconfig's
// faces and images, in millimetres.
#include "cairo_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace iepack {
namespace {

// Draws page content into a cairo PDF or PostScript surface whose bytes reach the Output through
// writeTo. begin makes the surface and scales its context to millimetres; it must succeed before a
// drawing call, since those use cr_ unchecked. Figures and ellipses build a path and hand it to
// paint, while text and images set their own transform between a save and a restore. PDF bytes go
// straight to the output, but EPS bytes gather in held_ until finish has rewritten the bounding
// box. Drawing calls return nothing, so errors surface in finish.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Hatch lines lie eight screen pixels apart, as on the screen.
constexpr double kHatchStep = 8 * 25.4 / 96;

// cairo calls this whenever it has bytes ready, during drawing as well as at the end. A failed
// write is noted twice: the returned status puts the surface into its error state, and the flag
// (failed_) lets finish see it too.
cairo_status_t writeTo(void* closure, const unsigned char* data, unsigned int length)
{
    auto* self = static_cast<std::pair<Output*, bool*>*>(closure);
    if (!self->first->write(data, length)) {
        *self->second = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void setColor(cairo_t* cr, const Rgb& c)
{
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Encodes one code point, six low bits to each continuation byte. U+20AC takes the three-byte
// branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which gives E2 82 AC.
std::string utf8Of(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace

CairoCanvas::CairoCanvas(Kind kind, Output& out) : kind_(kind), out_(out) {}

// Destroying a surface that was never finished finishes it, which can still call writeTo, so the
// Output must outlive the canvas. Null entries in faces_ are fine here, as cairo ignores a null
// face.
CairoCanvas::~CairoCanvas()
{
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    for (auto& [key, f] : faces_) cairo_font_face_destroy(f);
}

bool CairoCanvas::begin(double width, double height)
{
    // The closure points at members of this object, so the canvas has to stay at its address while
    // the surface lives.
    auto* closure = new std::pair<Output*, bool*>(kind_ == Kind::Eps ? static_cast<Output*>(&held_) : &out_, &failed_);
    const double w = width * kPointsPerMm, h = height * kPointsPerMm;
    widthPt_ = w;
    heightPt_ = h;
    surface_ = kind_ == Kind::Pdf ? cairo_pdf_surface_create_for_stream(writeTo, closure, w, h)
                                  : cairo_ps_surface_create_for_stream(writeTo, closure, w, h);
    // As user data the closure is freed by cairo together with the surface, after the last write
    // that could need it. The key counts by its address alone, hence the static.
    static const cairo_user_data_key_t key{};
    auto release = [](void* p) { delete static_cast<std::pair<Output*, bool*>*>(p); };
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface_, &key, closure, release) != CAIRO_STATUS_SUCCESS) {
        release(closure);
        return false;
    }
    if (kind_ == Kind::Eps) cairo_ps_surface_set_eps(surface_, 1);
    cr_ = cairo_create(surface_);
    // From here on user units are millimetres, for line widths, dashes and font sizes as well as
    // for coordinates.
    cairo_scale(cr_, kPointsPerMm, kPointsPerMm);
    cairo_set_miter_limit(cr_, 10);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

void CairoCanvas::setClip(const Clip& clip)
{
    // A cairo clip can only shrink by intersection, so the old one is dropped before the new one
    // is set.
    cairo_reset_clip(cr_);
    if (clip.all) return;
    cairo_new_path(cr_);
    for (const RectD& r : clip.rects)
        if (!r.empty()) cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    // An empty list means that nothing shows, not that everything does: the zero-sized rectangle
    // makes a clip without area.
    if (clip.rects.empty()) cairo_rectangle(cr_, 0, 0, 0, 0);
    // With the winding rule overlapping rectangles add up to their union; under even-odd their
    // overlap would be cut out.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

// Fills the current path with hatch lines by clipping to it and ruling lines across its extents.
// It relies on the fill rule that paint has set, which decides the clip, the extents and the
// background alike.
void CairoCanvas::hatch(const Brush& b)
{
    double x1, y1, x2, y2;
    cairo_save(cr_);
    // The path is kept because the extents and the background fill below still need it.
    cairo_clip_preserve(cr_);
    cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
    // Only where the lines can show: the page bounds the clip.
    double c1, d1, c2, d2;
    cairo_clip_extents(cr_, &c1, &d1, &c2, &d2);
    x1 = std::max(x1, c1), y1 = std::max(y1, d1), x2 = std::min(x2, c2), y2 = std::min(y2, d2);
    if (b.opaqueBack) {
        setColor(cr_, b.back);
        cairo_fill_preserve(cr_);
    }
    cairo_new_path(cr_);
    const bool h = b.hatch == Hatch::Horizontal || b.hatch == Hatch::Cross;
    const bool v = b.hatch == Hatch::Vertical || b.hatch == Hatch::Cross;
    const bool f = b.hatch == Hatch::ForwardDiagonal || b.hatch == Hatch::DiagonalCross;
    const bool bd = b.hatch == Hatch::BackwardDiagonal || b.hatch == Hatch::DiagonalCross;
    // Lines on a grid anchored at the page origin, so that neighbouring
    // areas continue each other's hatching.
    if (h)
        for (double y = std::floor(y1 / kHatchStep) * kHatchStep; y <= y2; y += kHatchStep) {
            cairo_move_to(cr_, x1, y);
            cairo_line_to(cr_, x2, y);
        }
    if (v)
        for (double x = std::floor(x1 / kHatchStep) * kHatchStep; x <= x2; x += kHatchStep) {
            cairo_move_to(cr_, x, y1);
            cairo_line_to(cr_, x, y2);
        }
    if (f) // down to the right: x - y = c
        for (double c = std::floor((x1 - y2) / kHatchStep) * kHatchStep; c <= x2 - y1; c += kHatchStep) {
            cairo_move_to(cr_, c + y1, y1);
            cairo_line_to(cr_, c + y2, y2);
        }
    if (bd) // up to the right: x + y = c
        for (double c = std::floor((x1 + y1) / kHatchStep) * kHatchStep; c <= x2 + y2; c += kHatchStep) {
            cairo_move_to(cr_, c - y1, y1);
            cairo_line_to(cr_, c - y2, y2);
        }
    setColor(cr_, b.color);
    cairo_set_line_width(cr_, kHairline);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

// Paints the current path, the fill first so that the pen lies on top, and leaves no path behind.
// Either pointer may be null.
void CairoCanvas::paint(const Brush* fill, bool evenOdd, const Pen* pen)
{
    if (fill) {
        cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (fill->hatch != Hatch::None) {
            hatch(*fill);
        } else {
            setColor(cr_, fill->color);
            // Preserving keeps the path, so the pen strokes the same outline.
            cairo_fill_preserve(cr_);
        }
    }
    if (pen) {
        setColor(cr_, pen->color);
        const double w = pen->width;
        cairo_set_line_width(cr_, w);
        cairo_set_line_cap(cr_, pen->cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                                : pen->cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, pen->join == Join::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : pen->join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
        // Dash lengths are multiples of the line width, counted from at least a hairline so that
        // thin pens keep visible dashes. A dashed pen 0.5 mm wide draws 1.5 mm and skips 0.5 mm.
        const double u = std::max(w, kHairline);
        static const std::vector<double> dash{3, 1}, dot{1, 1}, dashDot{3, 1, 1, 1}, dashDotDot{3, 1, 1, 1, 1, 1};
        const std::vector<double>* pattern = pen->dash == Dash::Dash         ? &dash
                                             : pen->dash == Dash::Dot        ? &dot
                                             : pen->dash == Dash::DashDot    ? &dashDot
                                             : pen->dash == Dash::DashDotDot ? &dashDotDot
                                                                             : nullptr;
        if (pattern) {
            std::vector<double> d(*pattern);
            for (double& x : d) x *= u;
            cairo_set_dash(cr_, d.data(), static_cast<int>(d.size()), 0);
        } else {
            // The dash setting stays in the context between calls, so a solid pen has to clear
            // what an earlier pen left.
            cairo_set_dash(cr_, nullptr, 0, 0);
        }
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
}

// All figures go into one path, so the fill rule works across them: with even-odd, a ring inside
// another becomes a hole. Open figures are filled as if closed, but their outline stays open.
void CairoCanvas::figures(const std::vector<Figure>& figs, const Brush* fill, bool evenOdd, const Pen* pen)
{
    cairo_new_path(cr_);
    for (const Figure& f : figs) {
        if (f.pts.empty()) continue;
        cairo_move_to(cr_, f.pts[0].x, f.pts[0].y);
        for (size_t i = 1; i < f.pts.size(); ++i) cairo_line_to(cr_, f.pts[i].x, f.pts[i].y);
        if (f.closed) cairo_close_path(cr_);
    }
    paint(fill, evenOdd, pen);
}

void CairoCanvas::ellipse(const RectD& box, const Brush* fill, const Pen* pen)
{
    if (box.empty()) return;
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    cairo_scale(cr_, box.width() / 2, box.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    // Undoing the scale before paint keeps the pen equally wide all round. The path stays as
    // built, since it is not part of the saved state.
    cairo_restore(cr_);
    paint(fill, false, pen);
}

// Returns a face that faces_ owns, or null when no usable one is found; the caller must not
// destroy it. The size is left out of the key because text sets it separately.
cairo_font_face_t* CairoCanvas::face(const Font& f)
{
    const auto key = std::make_tuple(f.face, f.weight, f.italic);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.face.c_str()));
    // fontconfig has a weight scale of its own: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(f.weight, 1, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, f.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions have to come before FcFontMatch, which expects a pattern completed by the
    // configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    cairo_font_face_t* face = match ? cairo_ft_font_face_create_for_pattern(match) : nullptr;
    if (match) FcPatternDestroy(match);
    if (face && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        face = nullptr;
    }
    // A failure is stored as well, so the search is not repeated for each run in that font.
    faces_.emplace(key, face);
    return face;
}

void CairoCanvas::text(const TextRun& run)
{
    if (run.font.em <= 0 || run.text.empty()) return;
    cairo_font_face_t* ff = face(run.font);
    cairo_save(cr_);
    cairo_translate(cr_, run.baselineStart.x, run.baselineStart.y);
    const double rad = run.angle * std::numbers::pi / 180;
    // With y down a positive cairo rotation turns clockwise, while the run's angle is
    // counter-clockwise, hence the minus sign.
    cairo_rotate(cr_, -rad);
    if (ff) cairo_set_font_face(cr_, ff);
    cairo_set_font_size(cr_, run.font.em);
    setColor(cr_, run.color);
    cairo_scaled_font_t* sf = cairo_get_scaled_font(cr_);

    // One cluster per character, its glyphs where the metafile put it.
    const double dx = std::cos(rad), dy = -std::sin(rad);
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    for (size_t i = 0; i < run.text.size(); ++i) {
        const char32_t c = run.text[i];
        if (c < 0x20 || c == 0xFFFD) continue; // controls and undecodable bytes draw nothing
        const std::string s = utf8Of(c);
        cairo_glyph_t* g = nullptr;
        int ng = 0;
        if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, s.data(), static_cast<int>(s.size()), &g, &ng, nullptr, nullptr,
                                             nullptr) != CAIRO_STATUS_SUCCESS) {
            continue;
        }
        // origins must hold an entry for each character of text, skipped ones included, as both
        // share the index.
        const PointD o = run.origins[i];
        const double along = (o.x - run.baselineStart.x) * dx + (o.y - run.baselineStart.y) * dy;
        for (int k = 0; k < ng; ++k) glyphs.push_back(cairo_glyph_t{g[k].index, along + g[k].x, g[k].y});
        cairo_glyph_free(g);
        utf8 += s;
        // cairo requires the clusters to add up to exactly the bytes and glyphs passed, so all
        // three lists grow together, and a skipped character adds to none.
        clusters.push_back(cairo_text_cluster_t{static_cast<int>(s.size()), ng});
    }
    if (!glyphs.empty())
        cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                               cairo_text_cluster_flags_t(0));
    cairo_restore(cr_);
}

void CairoCanvas::image(const RectD& dest, const Image& img)
{
    // A zero extent would make a scale that cannot be inverted and put the context into an error
    // state for good. RectD::empty is no use here, since it would also reject flipped targets.
    if (img.width <= 0 || img.height <= 0 || dest.right == dest.left || dest.bottom == dest.top) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_surface_flush(s);
    unsigned char* px = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * stride);
        const uint8_t* src = img.rgba.data() + static_cast<size_t>(y) * img.width * 4;
        for (int x = 0; x < img.width; ++x) {
            const uint32_t a = src[4 * x + 3];
            // cairo's ARGB32 wants colours premultiplied by alpha in a native-endian word: red 200
            // at alpha 128 is stored as 100.
            const uint32_t r = src[4 * x] * a / 255, g = src[4 * x + 1] * a / 255, b = src[4 * x + 2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    cairo_translate(cr_, dest.left, dest.top);
    // A flipped target has a negative width or height, which mirrors the picture: from left 50 to
    // right 20 the first column starts at 50 and the others follow leftwards.
    cairo_scale(cr_, dest.width() / img.width, dest.height() / img.height);
    cairo_set_source_surface(cr_, s, 0, 0);
    // Pixels stay pixels, as a stretched blit shows them.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, 0, 0, img.width, img.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

bool CairoCanvas::finish()
{
    if (!cr_) return false;
    // The context's status must be read before the context is destroyed; the surface's status and
    // failed_ count only after cairo_surface_finish, which writes the remaining output.
    const bool drawn = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const bool ok = drawn && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && !failed_;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (!ok) return false;
    if (kind_ == Kind::Eps) {
        // The picture's frame is the bounding box, not the extent of its ink.
        std::string& ps = held_.bytes;
        // Only the header comments are searched; without an end marker find returns npos and the
        // limit becomes the whole text.
        const size_t headerEnd = std::min(ps.size(), ps.find("%%EndComments"));
        char box[160];
        for (const char* key : {"%%BoundingBox:", "%%HiResBoundingBox:", "%%PageBoundingBox:"}) {
            const size_t at = ps.find(key);
            if (at == std::string::npos || at > headerEnd) continue;
            const size_t eol = ps.find('\n', at);
            if (key[2] == 'H')
                std::snprintf(box, sizeof box, "%s 0 0 %.6f %.6f", key, widthPt_, heightPt_);
            else
                std::snprintf(box, sizeof box, "%s 0 0 %d %d", key, static_cast<int>(std::ceil(widthPt_ - 1e-6)),
                              static_cast<int>(std::ceil(heightPt_ - 1e-6)));
            ps.replace(at, eol == std::string::npos ? std::string::npos : eol - at, box);
        }
        return out_.write(ps);
    }
    return true;
}

} // namespace iepack
