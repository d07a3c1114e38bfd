// Faces opened through FreeType (one library behind one lock), their glyphs in
// font units, and logical fonts: creation, the matching of a LOGFONTA to a face
// and size, and the text metrics of the result.
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "text_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace kvgdi::text {

namespace {
// Faces are held weakly, so a file is closed once the last realized font using it goes. The
// expired entry stays in the map and is filled again by the next open of the same file and index.
struct Engine {
    std::mutex m;
    FT_Library lib = nullptr;
    std::map<std::pair<std::string, int>, std::weak_ptr<Face>> faces;
};
Engine& engine()
{
    // Never destroyed, because a Face released late in process exit still locks this mutex in its
    // destructor.
    static Engine* e = new Engine; // lives to process exit
    return *e;
}
} // namespace

std::mutex& engineMutex()
{
    return engine().m;
}

FT_Library library()
{
    // The library is created on first use and no lock is taken here, so callers must already hold
    // engineMutex().
    Engine& e = engine();
    if (!e.lib) FT_Init_FreeType(&e.lib);
    return e.lib;
}

// ---- faces ---------------------------------------------------------------------
std::shared_ptr<Face> Face::open(const FaceInfo& info)
{
    Engine& e = engine();
    const auto key = std::make_pair(info.file, info.index);
    // Fonts of different sizes share one Face, since the key is only file and index. For a new
    // key, operator[] adds an empty weak_ptr, whose lock() gives null and lets the open go on.
    if (auto f = e.faces[key].lock()) return f;
    FT_Library lib = library();
    if (!lib) return nullptr;
    std::shared_ptr<Face> f(new Face);
    if (FT_New_Face(lib, info.file.c_str(), info.index, &f->ft_)) {
        // With ft_ null the destructor returns early. Otherwise it would lock engineMutex(), which
        // the caller of open() already holds, and std::mutex is not recursive.
        f->ft_ = nullptr;
        return nullptr;
    }
    f->info_ = std::make_shared<FaceInfo>(info);
    // The order of these attempts matters: the symbol map comes first because it alone sets
    // symbolMap_, which makes glyphOf() look in the 0xF000 range. Unicode is the usual choice, and
    // the first charmap is the last resort.
    if (info.symbol && FT_Select_Charmap(f->ft_, FT_ENCODING_MS_SYMBOL) == 0) {
        f->symbolMap_ = true;
    } else if (info.symbol && !info.sfnt && FT_Select_Charmap(f->ft_, FT_ENCODING_ADOBE_CUSTOM) == 0) {
        // A Type 1 symbol face: the codes are those of its built-in encoding,
        // not of the Unicode map made from its glyph names.
    } else if (FT_Select_Charmap(f->ft_, FT_ENCODING_UNICODE) != 0 && f->ft_->num_charmaps > 0) {
        FT_Set_Charmap(f->ft_, f->ft_->charmaps[0]); // a face with its own encoding: codes as they are
    }
    // One pixel per font unit: outlines come out in 1/64 font units, exactly
    // for TrueType and with the fractions of CFF coordinates kept.
    const FT_UInt upem = static_cast<FT_UInt>(std::clamp(info.metrics.upem, 16, 16384));
    // For a 2048-unit face this asks for 2048 pixels per em, so a point 1000 units up comes out as
    // 64000, which is 1000 * 64.
    FT_Set_Pixel_Sizes(f->ft_, upem, upem);
    e.faces[key] = f;
    return f;
}

// Whoever may drop the last reference must not be holding engineMutex(), because the destructor
// takes it.
Face::~Face()
{
    // The last font using a face may go on any thread; the library is shared.
    // (A face that failed to open holds nothing and is dropped under the lock.)
    if (!ft_ && !hb_) return;
    std::lock_guard<std::mutex> g(engineMutex());
    if (hb_) destroyHbFace(hb_);
    if (ft_) FT_Done_Face(ft_);
}

// Returns 0 when the face has no glyph for the character, and caches that answer too. In a symbol
// face 0x41 is tried as 0xF041 first and then as plain 0x41. The cache has no lock of its own, so
// callers hold engineMutex().
unsigned Face::glyphOf(char32_t ch)
{
    if (ch == kNoChar) return 0;
    auto it = glyphs_.find(ch);
    if (it != glyphs_.end()) return it->second;
    unsigned g = 0;
    if (symbolMap_ && ch < 0x100) g = FT_Get_Char_Index(ft_, 0xF000 + ch);
    if (!g) g = FT_Get_Char_Index(ft_, ch);
    glyphs_.emplace(ch, g);
    return g;
}

// The outline is copied out because the next FT_Load_Glyph overwrites the face's single glyph
// slot. A glyph that fails to load is cached as a shape without points, so it is not tried again.
const GlyphShape& Face::shape(unsigned glyph)
{
    auto it = shapes_.find(glyph);
    if (it != shapes_.end()) return it->second;
    GlyphShape s;
    if (FT_Load_Glyph(ft_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) == 0) {
        FT_GlyphSlot slot = ft_->glyph;
        // linearHoriAdvance is in 16.16 pixels, and with one pixel per font unit the quotient is
        // the unhinted advance in font units.
        s.advance = slot->linearHoriAdvance / 65536.0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Outline& o = slot->outline;
            s.points.assign(o.points, o.points + o.n_points);
            s.tags.assign(o.tags, o.tags + o.n_points);
            s.contours.assign(o.contours, o.contours + o.n_contours);
        }
    }
    return shapes_.emplace(glyph, std::move(s)).first->second;
}

// ---- sizes and metrics -------------------------------------------------------------
FontScale scaleFor(const SfntMetrics& m, LONG height, LONG width)
{
    constexpr double kMaxPixels = 16384; // keeps 16.16 outline coordinates in range
    const double upem = m.upem > 0 ? m.upem : 1000;
    double cell = static_cast<double>(m.winAscent) + m.winDescent;
    if (cell <= 0) cell = upem;
    const double h = std::min(std::fabs(static_cast<double>(height)), kMaxPixels);
    FontScale s;
    // A negative height gives the em size, a positive one the whole cell, and zero means a cell of
    // 16 pixels. With 2048 units per em and a cell of 2560 units, -16 gives 16 ppem, 20 gives 20 *
    // 2048 / 2560 = 16, and 0 gives 12.8.
    if (height < 0)
        s.ppem = h;
    else if (height > 0)
        s.ppem = h * upem / cell;
    else
        s.ppem = 16.0 * upem / cell;
    s.sy = s.ppem / upem;
    s.sx = s.sy;
    // A width stretches only the x axis, so that the average character gets that many pixels:
    // width 8 with an average of 1024 units gives sx = 8 / 1024. The sign is ignored, and a face
    // without an average width keeps the scale of its height.
    if (width != 0 && m.avgCharWidth > 0)
        s.sx = std::min(std::fabs(static_cast<double>(width)), kMaxPixels) / m.avgCharWidth;
    return s;
}

// Works from the unemboldened widths; makeRealized() adds the extra pixels of simulated bold to
// the two width fields afterwards.
void fillTextMetrics(const FaceInfo& info, const FontScale& s, const LOGFONTA& lf, bool fakeBold, TEXTMETRICA* tm)
{
    const SfntMetrics& m = info.metrics;
    std::memset(tm, 0, sizeof *tm);
    const double cell = static_cast<double>(m.winAscent) + m.winDescent;
    tm->tmHeight = roundPx(cell * s.sy);
    tm->tmAscent = roundPx(m.winAscent * s.sy);
    // Taken as a difference rather than rounded by itself, so that ascent and descent always add
    // up to the height.
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = tm->tmHeight - roundPx(s.ppem);
    const double hheaSpan = static_cast<double>(m.hheaAscender) - m.hheaDescender;
    // Only the part of the line gap that the cell does not already cover counts. With a gap of
    // 100, a cell of 2300 and an hhea span of 2250, 50 units are left to scale; a negative result
    // becomes 0.
    tm->tmExternalLeading = std::max<LONG>(0, roundPx((m.hheaLineGap - (cell - hheaSpan)) * s.sy));
    tm->tmAveCharWidth = roundPx(m.avgCharWidth * s.sx);
    tm->tmMaxCharWidth = roundPx(m.advanceMax * s.sx);
    tm->tmWeight = fakeBold ? FW_BOLD : info.weight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x1E;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = (lf.lfItalic || info.italic) ? 0xFF : 0;
    tm->tmUnderlined = lf.lfUnderline ? 0xFF : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
    // TMPF_FIXED_PITCH has the reverse of its name's meaning in this field: the bit is set for
    // variable pitch fonts.
    tm->tmPitchAndFamily = static_cast<BYTE>(info.familyClass | (info.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                             (info.sfnt ? TMPF_TRUETYPE : TMPF_DEVICE));
    tm->tmCharSet = lf.lfCharSet;
}

// ---- realized fonts -------------------------------------------------------------------
FT_Outline Outline::view()
{
    // The result borrows the vectors of this Outline. It is valid only while they live and keep
    // their size, and what FreeType changes through it lands in them.
    FT_Outline o{};
    o.n_contours = static_cast<short>(contours.size());
    o.n_points = static_cast<short>(points.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.flags = FT_OUTLINE_NONE;
    return o;
}

unsigned Realized::glyphOf(char32_t ch)
{
    return face ? face->glyphOf(ch) : 0;
}

// Each advance is rounded to whole pixels before the bold extra is added. At sx = 16 / 2048, an
// advance of 1139 units is 8.9 pixels, so 9, or 10 with a boldExtra of 1.
int Realized::advanceOfGlyph(unsigned glyph)
{
    if (!face) return 0;
    auto it = advances_.find(glyph);
    if (it != advances_.end()) return it->second;
    const int a = static_cast<int>(std::lround(face->advance(glyph) * sx)) + boldExtra;
    advances_.emplace(glyph, a);
    return a;
}

Outline Realized::outline(unsigned glyph, bool rotate, const double* extra)
{
    Outline out;
    if (!face) return out;
    const GlyphShape& g = face->shape(glyph);
    if (g.points.empty()) return out;
    out.tags = g.tags;
    out.contours = g.contours;
    out.points.resize(g.points.size());
    // Scale (and slant for simulated italic) into 26.6 pixels first: the
    // simulated bold grows the upright outline.
    const double a = sx / 64.0, d = sy / 64.0, shear = fakeItalic ? 0.2 * d : 0.0;
    for (size_t i = 0; i < g.points.size(); ++i) {
        const double x = g.points[i].x, y = g.points[i].y;
        // The slant moves a point right by a fifth of its height: 10 pixels above the baseline
        // means 2 pixels to the right. Points below the baseline move left.
        out.points[i].x = std::lround((a * x + shear * y) * 64.0);
        out.points[i].y = std::lround(d * y * 64.0);
    }
    if (fakeBold && boldStrength > 0) {
        FT_Outline v = out.view();
        // The strength has to be in 26.6 like the points at this stage; one pixel is 64.
        const FT_Pos str = std::lround(boldStrength * 64.0);
        FT_Outline_EmboldenXY(&v, str, str);
    }
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    if (rotate && angle != 0) {
        // Points are multiplied as row vectors, so a positive angle turns counterclockwise with y
        // up: at 90 degrees (1, 0) goes to (0, 1).
        const double c = std::cos(angle), s = std::sin(angle);
        m11 = c;
        m12 = s;
        m21 = -s;
        m22 = c;
    }
    if (extra) {
        // The product has the rotation on the left, which with row vectors means rotate first,
        // then extra. Swapping the factors would change the result whenever the two do not
        // commute.
        const double e11 = extra[0], e12 = extra[1], e21 = extra[2], e22 = extra[3];
        const double n11 = m11 * e11 + m12 * e21, n12 = m11 * e12 + m12 * e22;
        const double n21 = m21 * e11 + m22 * e21, n22 = m21 * e12 + m22 * e22;
        m11 = n11;
        m12 = n12;
        m21 = n21;
        m22 = n22;
    }
    for (FT_Vector& p : out.points) {
        const double x = p.x / 64.0, y = p.y / 64.0;
        p.x = std::lround((m11 * x + m21 * y) * 65536.0);
        p.y = std::lround((m12 * x + m22 * y) * 65536.0);
    }
    return out;
}

// Gives the coverage bitmap of the unrotated glyph, owned by this font. Null means that the glyph
// is over 256 pixels on a side or that the cache is full. A glyph without bounds gets a cached
// image with no coverage. Callers hold engineMutex(), since both the face and the library are
// used.
const GlyphImage* Realized::image(unsigned glyph)
{
    auto it = images_.find(glyph);
    if (it != images_.end()) return it->second.get();
    constexpr size_t kMaxImages = 4096;
    constexpr int kMaxSide = 256;
    // A full cache takes no more images instead of evicting old ones, so pointers handed out
    // earlier stay valid.
    if (images_.size() >= kMaxImages) return nullptr;
    auto img = std::make_unique<GlyphImage>();
    Outline o = outline(glyph, false);
    double x0, y0, x1, y1;
    if (outlineBounds(o, &x0, &y0, &x1, &y1)) {
        // Rounding outward keeps partly covered edge pixels: x from -0.3 to 7.2 gives left -1 and
        // width 9.
        const int left = static_cast<int>(std::floor(x0)), bottom = static_cast<int>(std::floor(y0));
        const int w = static_cast<int>(std::ceil(x1)) - left, h = static_cast<int>(std::ceil(y1)) - bottom;
        if (w > kMaxSide || h > kMaxSide) return nullptr;
        img->left = left;
        img->top = bottom + h;
        img->w = w;
        img->h = h;
        img->coverage.assign(static_cast<size_t>(w) * h, 0);
        for (FT_Vector& p : o.points) {
            // Shifting by 10 turns 16.16 into the 26.6 the rasterizer expects, and the subtraction
            // moves the box to the origin. With left at -1, x = -0.25 pixels becomes -16 + 64 =
            // 48, which is 0.75 pixels into the bitmap.
            p.x = (p.x >> 10) - static_cast<FT_Pos>(left) * 64;
            p.y = (p.y >> 10) - static_cast<FT_Pos>(bottom) * 64;
        }
        FT_Bitmap bm{};
        bm.rows = static_cast<unsigned>(h);
        bm.width = static_cast<unsigned>(w);
        // A positive pitch stores the top row first, which matches img->top naming the upper edge.
        bm.pitch = w;
        bm.buffer = img->coverage.data();
        bm.num_grays = 256;
        bm.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline v = o.view();
        FT_Outline_Get_Bitmap(library(), &v, &bm);
    }
    return images_.emplace(glyph, std::move(img)).first->second.get();
}

namespace {

std::string keyOf(const LOGFONTA& lf)
{
    LOGFONTA k = lf;
    // Bytes after the face name's end do not count.
    size_t n = 0;
    while (n < LF_FACESIZE && k.lfFaceName[n]) ++n;
    std::memset(k.lfFaceName + n, 0, LF_FACESIZE - n);
    // The key is the raw bytes of the structure, so any field that differs, even the case of the
    // face name, makes a separate entry.
    return std::string(reinterpret_cast<const char*>(&k), sizeof k);
}

// The map and the order list hold the same keys. Eviction goes by first insertion, not last use,
// and an evicted font lives on for as long as someone holds its RealizedPtr.
struct RealizedCache {
    std::mutex m;
    std::map<std::string, RealizedPtr> map;
    std::vector<std::string> order; // oldest first
};
RealizedCache& realizedCache()
{
    static RealizedCache* c = new RealizedCache;
    return *c;
}

// Builds the font without touching the cache. If the face file cannot be opened, the metrics are
// still filled in, but glyphs and advances come out as 0.
RealizedPtr makeRealized(const LOGFONTA& lf, unsigned generation)
{
    auto r = std::make_shared<Realized>();
    r->generation = generation;
    r->lf = lf;
    r->charset = lf.lfCharSet;
    r->cp = &codePage(codePageOfCharset(lf.lfCharSet));
    r->antialias = lf.lfQuality != NONANTIALIASED_QUALITY;
    // Escapement is in tenths of a degree, so 900 becomes pi / 2.
    r->angle = lf.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
    const FamilyPtr fam = mapFamily(lf);
    if (!fam) return r; // no font installed: everything measures 0
    const int weight = lf.lfWeight > 0 ? std::clamp<LONG>(lf.lfWeight, 1, 1000) : FW_NORMAL;
    r->info = matchFace(*fam, weight, lf.lfItalic != 0);
    r->faceName = fam->name;
    const FontScale s = scaleFor(r->info->metrics, lf.lfHeight, lf.lfWidth);
    r->ppem = s.ppem;
    r->sx = s.sx;
    r->sy = s.sy;
    // Bold is simulated only when the request is at least 600 and the matched face is below it:
    // 700 on a 400 face is emboldened, 500 is not.
    r->fakeBold = weight >= FW_SEMIBOLD && r->info->weight < FW_SEMIBOLD;
    r->fakeItalic = lf.lfItalic && !r->info->italic;
    if (r->fakeBold) {
        // At 12 ppem the strength is 0.5 and the extra advance 1; at 48 ppem both are 2. Small
        // sizes still get one whole pixel of advance.
        r->boldStrength = s.ppem / 24.0;
        r->boldExtra = std::max(1, static_cast<int>(std::lround(r->boldStrength)));
    }
    fillTextMetrics(*r->info, s, lf, r->fakeBold, &r->tm);
    if (r->fakeBold) {
        r->tm.tmAveCharWidth += r->boldExtra;
        r->tm.tmMaxCharWidth += r->boldExtra;
    }
    {
        std::lock_guard<std::mutex> g(engineMutex());
        r->face = Face::open(*r->info);
    }
    return r;
}

} // namespace

// Must be called without engineMutex(): building the font takes it, and so may dropping an old one
// from the cache, through the destructor of its Face.
RealizedPtr realize(const LOGFONTA& lf)
{
    // Read before matching starts. If the catalog changes meanwhile, the result carries the old
    // number and is rebuilt at the next request.
    const unsigned generation = catalogGeneration();
    const std::string key = keyOf(lf);
    RealizedCache& c = realizedCache();
    {
        std::lock_guard<std::mutex> g(c.m);
        auto it = c.map.find(key);
        if (it != c.map.end() && it->second->generation == generation) return it->second;
    }
    // Built outside the cache lock, so two threads may make the same font at once. The later one
    // replaces the earlier in the map, and both remain usable.
    RealizedPtr r = makeRealized(lf, generation);
    std::lock_guard<std::mutex> g(c.m);
    auto [it, inserted] = c.map.insert_or_assign(key, r);
    // Replacing a stale entry leaves its key where it was in the list; adding it again would make
    // one key count twice towards the limit.
    if (inserted) c.order.push_back(key);
    constexpr size_t kKeep = 256;
    while (c.order.size() > kKeep) {
        c.map.erase(c.order.front());
        c.order.erase(c.order.begin());
    }
    return r;
}

// Returns the given font whenever it has the character, has no face at all, or no substitute with
// the glyph is found. Callers can therefore compare pointers to see whether a substitution
// happened.
RealizedPtr fontForChar(const RealizedPtr& font, char32_t ch)
{
    {
        std::lock_guard<std::mutex> g(engineMutex());
        if (!font->face || font->glyphOf(ch)) return font;
    }
    const FamilyPtr fam = mapFamilyForChar(font->lf, ch);
    // The name has to fit in lfFaceName with its terminator. A cut name could match another
    // family.
    if (!fam || fam->name.size() >= LF_FACESIZE) return font;
    LOGFONTA lf = font->lf;
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, fam->name.data(), fam->name.size());
    lf.lfCharSet = DEFAULT_CHARSET;
    RealizedPtr other = realize(lf);
    // Declared after other so that it unlocks first. If other holds the last reference to a face,
    // its destructor needs this mutex.
    std::lock_guard<std::mutex> g(engineMutex());
    return other && other->face && other->glyphOf(ch) ? other : font;
}

// The realized font is kept on the Font object and made again when the catalog generation moves
// on. One mutex guards that pointer for all fonts, and it is not held during the slow realize().
RealizedPtr fontOf(const Dc& dc)
{
    static std::mutex slot;
    auto font = std::static_pointer_cast<Font>(dc.s.font);
    if (!font) font = stockFont(SYSTEM_FONT);
    const unsigned generation = catalogGeneration();
    {
        std::lock_guard<std::mutex> g(slot);
        if (font->realized && font->realized->generation == generation) return font->realized;
    }
    RealizedPtr r = realize(font->lf);
    std::lock_guard<std::mutex> g(slot);
    font->realized = r;
    return r;
}

// The caller holds engineMutex(), as the glyph lookups go to the shared face. The first run fills
// tables for all 256 byte values, so later single-byte characters need no map lookup.
void shapeRun(Realized& font, const char* s, int n, int charExtra, GlyphRun& run)
{
    decode(*font.cp, s, n, run.chars);
    run.glyphs.resize(run.chars.size());
    run.advances.resize(run.chars.size());
    if (!font.byteReady) {
        for (int b = 0; b < 256; ++b) {
            font.byteGlyph[b] = font.glyphOf(font.cp->single(static_cast<BYTE>(b)));
            font.byteAdvance[b] = font.advanceOfGlyph(font.byteGlyph[b]);
        }
        font.byteReady = true;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < run.chars.size(); ++i) {
        const TextChar& c = run.chars[i];
        if (c.len == 1) {
            run.glyphs[i] = font.byteGlyph[u[c.pos]];
            // charExtra is added here and not in the table, which is shared by runs with different
            // spacing: an advance of 7 with an extra of 2 gives 9.
            run.advances[i] = font.byteAdvance[u[c.pos]] + charExtra;
        } else {
            run.glyphs[i] = font.glyphOf(c.ch);
            run.advances[i] = font.advanceOfGlyph(run.glyphs[i]) + charExtra;
        }
    }
}

void shapeRunWithFallback(const RealizedPtr& font, const char* s, int n, int charExtra, GlyphRun& run)
{
    {
        // Held only for the first pass and then again for each replaced glyph, because
        // fontForChar() takes the same mutex itself.
        std::lock_guard<std::mutex> g(engineMutex());
        shapeRun(*font, s, n, charExtra, run);
    }
    if (!font->face) return;
    // One lookup per distinct character: fontconfig's substitution is slow.
    std::map<char32_t, RealizedPtr> chosen;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const char32_t ch = run.chars[i].ch;
        // Only real characters that came out as glyph 0 are looked up elsewhere; undecodable ones
        // and control codes keep that glyph.
        if (run.glyphs[i] != 0 || ch == kNoChar || ch < 0x20) continue;
        auto at = chosen.find(ch);
        if (at == chosen.end()) at = chosen.emplace(ch, fontForChar(font, ch)).first;
        if (at->second == font) continue;
        // run.faces is filled in only once something is replaced. A null entry then means that the
        // glyph belongs to the run's own font.
        if (run.faces.empty()) run.faces.resize(run.glyphs.size());
        std::lock_guard<std::mutex> g(engineMutex());
        run.glyphs[i] = at->second->glyphOf(ch);
        run.advances[i] = at->second->advanceOfGlyph(run.glyphs[i]) + charExtra;
        run.faces[i] = at->second;
    }
}

} // namespace kvgdi::text

using namespace kvgdi;
using namespace kvgdi::text;

namespace {
HFONT newFont(const LOGFONTA& lf)
{
    auto f = std::make_shared<Font>();
    f->lf = lf;
    // A caller may fill all 32 bytes of the name with no terminator; such a name is cut to 31
    // characters.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    addObject(f);
    return reinterpret_cast<HFONT>(f->handle);
}
} // namespace

namespace kvgdi {
// The stock fonts: the system font (and the device default) bold in a cell of
// 16, the dialog font at 8 points, the fixed fonts in a monospaced face.
std::shared_ptr<Font> makeStockFont(int i)
{
    auto f = std::make_shared<Font>();
    LOGFONTA& lf = f->lf;
    const char* face = "MS Sans Serif";
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    switch (i) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        // Positive, so this is the height of the cell; the negative heights below are em sizes.
        // Eight points at 96 dpi are 10.67 pixels, hence -11.
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        break;
    case ANSI_VAR_FONT:
        lf.lfHeight = -11;
        lf.lfCharSet = ANSI_CHARSET;
        break;
    case ANSI_FIXED_FONT:
    case OEM_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        lf.lfHeight = -13;
        lf.lfCharSet = i == ANSI_FIXED_FONT ? ANSI_CHARSET : i == OEM_FIXED_FONT ? OEM_CHARSET : DEFAULT_CHARSET;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        face = "Courier New";
        break;
    default: // DEFAULT_GUI_FONT
        lf.lfHeight = -11;
        break;
    }
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}
} // namespace kvgdi

KV_EXTERN_C
{
    KV_EXPORT HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf)
    {
        if (!lf) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return newFont(*lf);
    }

    KV_EXPORT HFONT WINAPI CreateFontA(INT height, INT width, INT escapement, INT orientation, INT weight, DWORD italic,
                                       DWORD underline, DWORD strikeOut, DWORD charset, DWORD outPrecision,
                                       DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face)
    {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfWidth = width;
        lf.lfEscapement = escapement;
        lf.lfOrientation = orientation;
        lf.lfWeight = weight;
        lf.lfItalic = italic ? 1 : 0;
        lf.lfUnderline = underline ? 1 : 0;
        lf.lfStrikeOut = strikeOut ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(charset);
        lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
        lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
        lf.lfQuality = static_cast<BYTE>(quality);
        lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
        // Stops one short of the array, and lf starts zeroed, so the name is always terminated. A
        // null face leaves it empty.
        for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
        return newFont(lf);
    }

    KV_EXPORT INT WINAPI GetTextFaceA(HDC hdc, INT count, LPSTR face)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        const RealizedPtr f = fontOf(*dc);
        const std::string& name = f->faceName;
        // Without a buffer the count includes the terminator, with one it does not: "Arial" gives
        // 6 and then 5. A count of 4 stores "Ari" and returns 3.
        if (!face) return static_cast<INT>(name.size() + 1);
        if (count <= 0) return 0;
        const size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
        std::memcpy(face, name.data(), n);
        face[n] = 0;
        return static_cast<INT>(n);
    }

    KV_EXPORT INT WINAPI kvGetTextFaceFamily(HDC hdc, INT count, LPSTR family)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        const RealizedPtr f = fontOf(*dc);
        // Prefers the family recorded for the matched face, and falls back to the mapped name when
        // no face was matched or its family is empty.
        const std::string& name = f->info && !f->info->family.empty() ? f->info->family : f->faceName;
        if (!family) return static_cast<INT>(name.size() + 1);
        if (count <= 0) return 0;
        const size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
        std::memcpy(family, name.data(), n);
        family[n] = 0;
        return static_cast<INT>(n);
    }

    KV_EXPORT INT WINAPI GetTextCharset(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return DEFAULT_CHARSET;
        // This is the charset asked for in the LOGFONTA, not one derived from the matched face.
        return fontOf(*dc)->charset;
    }
}
