// The document's units (their names, ratios and precision) and CMapper, a view's
// coordinate mapper between database units, view pixels and user units.
#include "kmf/render/mapper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kmf/internal/runtime/string_resource.h"
#include "kmf/internal/render/mapper_object.h"

using kmf::render::CMapperObject;

// ---- unit records ------------------------------------------------------------------

namespace {

// numerator / denominator is the length of one unit in inches. A centimetre is 50/127 inch, which
// at 25400 database units per inch makes 50 * 25400 / 127 = 10000 units. A nameId of 0 means that
// there is no resource to look up.
struct UnitRow {
    unsigned numerator, denominator;
    UINT nameId, abbreviationId;
    const char* name;
    const char* abbreviation;
    int precision;
};

// The pixel's names are fixed texts; the others come from the language
// resources, with the English texts when no resource library is loaded.
const UnitRow kUnits[6] = {
    {5, 127, 2314, 2313, "millimeters", "mm", 1}, {50, 127, 2310, 2309, "centimeters", "cm", 1},
    {1, 1, 2312, 2311, "inches", "in", 2},        {1, 72, 2320, 2319, "points", "pt", 2},
    {1, 6, 2316, 2315, "picas", "pica", 2},       {1, 96, 0, 0, "Pixel", "Pix", 2},
};

// The copy comes from new[] and belongs to the caller, who frees it with delete[]. The result is
// null when memory runs out.
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Id 0 skips the resource lookup, and an empty or failed lookup falls back to the built-in text.
// The result is a heap copy in both cases, so FreeNames can treat them alike.
char* LoadName(UINT id, const char* fallback)
{
    char buffer[128];
    if (id && kmf::LoadResourceString(id, buffer, sizeof buffer) > 0) return CopyText(buffer);
    return CopyText(fallback);
}

// The type must have passed KnownType, because it indexes the table directly. Old name pointers
// are overwritten without being freed, so a unit already in use goes through FreeNames first.
void FillUnit(CUserUnit* unit, int type)
{
    const UnitRow& row = kUnits[type - 1];
    unit->nType = type;
    unit->pszName = LoadName(row.nameId, row.name);
    unit->pszAbbreviation = LoadName(row.abbreviationId, row.abbreviation);
    unit->nNumerator = row.numerator;
    unit->nDenominator = row.denominator;
    unit->nPrecision = row.precision;
}

void FreeNames(CUserUnit* unit)
{
    delete[] unit->pszName;
    delete[] unit->pszAbbreviation;
    // Cleared so that a second FreeNames on the same unit is harmless, since delete[] accepts
    // null.
    unit->pszName = unit->pszAbbreviation = nullptr;
}

bool KnownType(int type)
{
    return type >= USERUNIT_MM && type <= USERUNIT_PIXEL;
}

} // namespace

// Returns null for an unknown type or when the unit cannot be allocated. The caller owns the
// result and ends it with DestroyUserUnit.
CUserUnit* CreateUserUnit(int type)
{
    if (!KnownType(type)) return nullptr;
    auto* unit = new (std::nothrow) CUserUnit{};
    if (unit) FillUnit(unit, type);
    return unit;
}

// The unit keeps its address, so mappers that point to it see the new ratio in their conversions
// at once. Their round step was computed from the old ratio and stays until RecomputeScale runs
// again.
void ModifyUserUnit(CUserUnit* unit, int type)
{
    if (!unit || !KnownType(type)) return;
    FreeNames(unit);
    FillUnit(unit, type);
}

void DestroyUserUnit(CUserUnit* unit)
{
    if (!unit) return;
    FreeNames(unit);
    delete unit;
}

CUserUnit* DupUserUnit(const CUserUnit* unit)
{
    if (!unit) return nullptr;
    // The member-wise copy shares the name buffers with the source for a moment. The two
    // assignments below must replace them, or both units would free the same memory.
    auto* copy = new (std::nothrow) CUserUnit(*unit);
    if (!copy) return nullptr;
    copy->pszName = unit->pszName ? CopyText(unit->pszName) : nullptr;
    copy->pszAbbreviation = unit->pszAbbreviation ? CopyText(unit->pszAbbreviation) : nullptr;
    return copy;
}

void CopyUserUnit(CUserUnit* to, const CUserUnit* from)
{
    if (!to || !from || to == from) return;
    // The new names are made before the old ones are freed. The whole-struct assignment then
    // brings in the source's pointers, which are replaced by these copies straight away.
    char* name = from->pszName ? CopyText(from->pszName) : nullptr;
    char* abbreviation = from->pszAbbreviation ? CopyText(from->pszAbbreviation) : nullptr;
    FreeNames(to);
    *to = *from;
    to->pszName = name;
    to->pszAbbreviation = abbreviation;
}

CSheetUnit* DupSheetUnit(const CSheetUnit* sheet)
{
    if (!sheet) return nullptr;
    return new (std::nothrow) CSheetUnit(*sheet);
}

// ---- CMapper -----------------------------------------------------------------------

namespace {

// Euclid's algorithm. Gcd(x, 0) is x and Gcd(0, 0) is 0, which is why Reduce divides only when the
// result is above 1.
unsigned long long Gcd(unsigned long long a, unsigned long long b)
{
    while (b) {
        const unsigned long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Lowest terms, then halved until both fit 32 bits.
void Reduce(unsigned long long& n, unsigned long long& d)
{
    if (const unsigned long long g = Gcd(n, d); g > 1) {
        n /= g;
        d /= g;
    }
    // Halving trades precision for range and can wipe out a small partner: 2^33 over 3 ends as
    // 2^31 over 0. Callers therefore test for zero again after Reduce.
    while (n > 0xFFFFFFFFull || d > 0xFFFFFFFFull) {
        n /= 2;
        d /= 2;
    }
}

// The absolute value makes inverted rectangles count like upright ones.
LONG Width(const RECT& r)
{
    return std::labs(r.right - r.left);
}
LONG Height(const RECT& r)
{
    return std::labs(r.bottom - r.top);
}

} // namespace

CMapper::CMapper() : m_pObject(new CMapperObject()) {}

CMapper::~CMapper()
{
    // Others may hold references of their own to the mapper object, so the mapper gives up its
    // reference instead of deleting it.
    m_pObject->Release();
}

int CMapper::UnitsPerInch() const
{
    // Without a usable sheet unit the fallback is 25400 per inch, which makes one database unit a
    // micrometre.
    return m_pSheetUnit && m_pSheetUnit->nUnitsPerInch > 0 ? m_pSheetUnit->nUnitsPerInch : 25400;
}

// The sheet and the unit are kept as pointers, not copied, so they must outlive the mapper or be
// replaced by another call. No scale is computed here; that happens in ZoomSet, which the zoom
// methods go through. The page starts as the whole sheet.
int CMapper::OInit(const CSheetUnit* sheet, CUserUnit* unit, const RECT* client)
{
    m_pSheetUnit = sheet;
    m_pUserUnit = unit;
    m_rcClient = client ? *client : RECT{0, 0, 1, 1};
    m_rcPage = RECT{0, 0, sheet ? sheet->nWidth : 0, sheet ? sheet->nHeight : 0};
    return 1;
}

void CMapper::SetPage(const RECT* page)
{
    if (page) m_rcPage = *page;
}

void CMapper::GetPage(RECT* page) const
{
    *page = m_rcPage;
}

void CMapper::GetSheetRect(RECT* rect) const
{
    *rect = RECT{0, 0, m_pSheetUnit ? m_pSheetUnit->nWidth : 0, m_pSheetUnit ? m_pSheetUnit->nHeight : 0};
}

void CMapper::GetVWSheetRect(RECT* rect)
{
    GetSheetRect(rect);
    DBtoVW(rect);
}

void CMapper::GetVWPage(RECT* rect)
{
    *rect = m_rcPage;
    DBtoVW(rect);
}

// The origin is the zero point for user units and rounding and has no effect on scale or view. It
// goes to the object directly because UpdateMapperObjects does not send it.
void CMapper::SetOrigin(const POINT* point)
{
    m_origin = *point;
    m_pObject->SetOrigin(m_origin);
}

// In fit mode the zoom rectangle is fitted anew into the resized client. Otherwise scale and
// left/top stay, and the view just shows more or less to the right and below.
void CMapper::SetClient(const RECT* rect)
{
    m_rcClient = *rect;
    if (m_bFit) {
        ZoomRect(1);
        return;
    }
    m_rcView.right = m_rcView.left + absVWtoDB(m_rcClient.right - m_rcClient.left);
    m_rcView.bottom = m_rcView.top + absVWtoDB(m_rcClient.bottom - m_rcClient.top);
    UpdateMapperObjects();
}

// Moves the visible part without touching the scale or the zoom rectangle, so a later refit
// returns to the rectangle zoomed to before.
void CMapper::SetView(const RECT* rect)
{
    m_rcView = *rect;
    UpdateMapperObjects();
}

// The zoom rectangle travels with the view, so that ZoomPlus and ZoomMinus afterwards work around
// the place now shown and not the one scrolled away from.
void CMapper::MoveView(int dx, int dy)
{
    m_rcView.left += dx;
    m_rcView.right += dx;
    m_rcView.top += dy;
    m_rcView.bottom += dy;
    m_rcZoom.left += dx;
    m_rcZoom.right += dx;
    m_rcZoom.top += dy;
    m_rcZoom.bottom += dy;
    UpdateMapperObjects();
}

void CMapper::UpdateMapperObjects()
{
    // A zero scale, as before the first zoom or after ZoomSet with numerator 0, is passed on as 1,
    // because the inverse mapping has to divide by it.
    m_pObject->SetParameters(m_dScale == 0 ? 1 : m_dScale, POINT{m_rcClient.left, m_rcClient.top},
                             POINT{m_rcView.left, m_rcView.top}, static_cast<LONG>(m_nRoundStep));
}

// The zoom ratio is in pixels per inch and m_dScale in pixels per database unit. The round step is
// the span of one pixel, rounded down to 1, 2 or 5 times a power of ten in user units. At 96/1 in
// millimetres a pixel is 265 units or 0.265 mm, which gives 0.2 mm, a step of 200.
void CMapper::RecomputeScale()
{
    m_dScale = static_cast<double>(m_nZoomNum) / (static_cast<double>(m_nZoomDen) * UnitsPerInch());
    m_nRoundStep = 1;
    if (!m_pUserUnit || m_dScale <= 0) return;
    // In doubles throughout: at the smallest zooms a pixel spans more
    // database units than an int holds.
    double b = std::trunc(1 / m_dScale + 0.5) * m_pUserUnit->nDenominator /
               (static_cast<double>(m_pUserUnit->nNumerator) * UnitsPerInch());
    // Above two pixels per unit the truncation gives 0, and multiplying 0 by ten would keep the
    // second loop below running forever.
    if (!(b > 0)) b = 1;
    double c = 1;
    // c records the power of ten taken out of b, so m / c leads back to user units: 250 becomes
    // 2.5 with c = 0.01, and m = 2 gives 200.
    while (b > 10) {
        b /= 10;
        c /= 10;
    }
    while (b < 1) {
        b *= 10;
        c *= 10;
    }
    const int d = static_cast<int>(std::trunc(b));
    // The digit is rounded down, so the step does not exceed what one pixel covers.
    const int m = d >= 5 ? 5 : d >= 2 ? 2 : 1;
    const double step = std::trunc(m / c * m_pUserUnit->nNumerator * UnitsPerInch() / m_pUserUnit->nDenominator);
    // A step below one database unit truncates to 0: points are then left
    // as they are (InteliRound).
    m_nRoundStep = step > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<unsigned>(step);
}

LONG CMapper::ViewLength(LONG pixels) const
{
    // pixels / scale, truncated, without the rounding of a double division.
    if (m_nZoomNum == 0) return 0;
    // A pixel count, a 32-bit denominator and the units per inch multiplied together can pass 64
    // bits, so the product is formed in 128. At 96/1, 800 pixels give 211666 units.
    const __int128 v = static_cast<__int128>(pixels) * m_nZoomDen * UnitsPerInch() / m_nZoomNum;
    return static_cast<LONG>(v);
}

// Callers that still have to compute the view rectangle pass update = 0 and push once at the end,
// so the mapper object does not get the new scale with the old view corner.
void CMapper::ZoomSet(unsigned numerator, unsigned denominator, int update)
{
    m_nZoomNum = numerator;
    m_nZoomDen = denominator;
    RecomputeScale();
    if (update) UpdateMapperObjects();
}

void CMapper::ZoomGet(unsigned* numerator, unsigned* denominator) const
{
    *numerator = m_nZoomNum;
    *denominator = m_nZoomDen;
}

// Multiplies the current zoom by a/b, so 2 and 1 double the magnification. The products of two
// 32-bit factors fit 64 bits.
void CMapper::ZoomScale(unsigned a, unsigned b)
{
    unsigned long long n = static_cast<unsigned long long>(m_nZoomNum) * a;
    unsigned long long d = static_cast<unsigned long long>(m_nZoomDen) * b;
    if (n == 0 || d == 0) n = d = 1;
    Reduce(n, d);
    if (n == 0 || d == 0) n = d = 1;
    // Leaving fit mode makes SetClient keep this zoom when the window is resized.
    m_bFit = 0;
    ZoomSet(static_cast<unsigned>(n), static_cast<unsigned>(d), 0);
    // The view keeps its left/top and covers the client at the new scale.
    m_rcView.right = m_rcView.left + ViewLength(Width(m_rcClient));
    m_rcView.bottom = m_rcView.top + ViewLength(Height(m_rcClient));
    UpdateMapperObjects();
}

// Takes a new zoom rectangle and ends fit mode. Callers that want to stay in fit mode have to set
// m_bFit after this call.
void CMapper::ZoomRect(const RECT* rect, int margin)
{
    m_rcZoom = *rect;
    m_bFit = 0;
    ZoomRect(margin);
}

// The other zoom commands that work on a rectangle end here. It first corrects m_rcZoom in place
// (size, order, sheet bounds), then derives the largest ratio that shows it whole, and finally
// centres the view on it. m_bFit is left alone, so SetClient and RestoreZoom can call it without
// losing the mode.
void CMapper::ZoomRect(int margin)
{
    const LONG W = m_pSheetUnit ? m_pSheetUnit->nWidth : 0;
    const LONG H = m_pSheetUnit ? m_pSheetUnit->nHeight : 0;
    RECT& z = m_rcZoom;
    if (Width(z) > W) z.left = 0, z.right = W;
    if (Height(z) > H) z.top = 0, z.bottom = H;
    if (z.left > z.right) std::swap(z.left, z.right);
    if (z.top > z.bottom) std::swap(z.top, z.bottom);
    // Never more than one pixel per database unit.
    if (Width(z) < Width(m_rcClient)) {
        // The extra 1 makes up for the halving: a width of 50 in a client of 101 grows by 26 on
        // both sides to 102, where 25 would leave it one short.
        const LONG g = (Width(m_rcClient) - Width(z)) / 2 + 1;
        z.left -= g;
        z.right += g;
    }
    if (Height(z) < Height(m_rcClient)) {
        const LONG g = (Height(m_rcClient) - Height(z)) / 2 + 1;
        z.top -= g;
        z.bottom += g;
    }
    // These steps shift the rectangle back onto the sheet and keep its size: -30..70 becomes
    // 0..100. The right and bottom edges are handled last, so a rectangle wider than the sheet
    // ends at W with a negative left.
    if (z.left < 0) z.right -= z.left, z.left = 0;
    if (z.top < 0) z.bottom -= z.top, z.top = 0;
    if (z.right > W) z.left += W - z.right, z.right = W;
    if (z.bottom > H) z.top += H - z.bottom, z.bottom = H;

    // The margin takes 60 pixels off the client size in total, about 30 on a side once the view is
    // centred. Without it the client counts as one pixel larger.
    const long long m = margin ? 60 : -1;
    const long long upi = UnitsPerInch();
    // A client smaller than the margin still gets one pixel to fit into.
    const long long cw = std::max(1LL, Width(m_rcClient) - m);
    const long long ch = std::max(1LL, Height(m_rcClient) - m);
    const long long zw = Width(z), zh = Height(z);
    // The smaller of cw/zw and ch/zh wins, a tie taking the heights; compared
    // exactly (the units per inch cancel).
    const bool widths = zw && zh ? static_cast<__int128>(cw) * zh < static_cast<__int128>(ch) * zw : zh == 0 && zw;
    // The ratio is pixels per inch, client pixels * units per inch over rectangle units. A client
    // of 860 x 660 with margin leaves 800 x 600; for a rectangle of 200000 x 100000 the widths
    // win, and 800 * 25400 / 200000 reduces to 508/5.
    unsigned long long n, d;
    if (widths)
        n = static_cast<unsigned long long>(cw * upi), d = static_cast<unsigned long long>(zw);
    else
        n = static_cast<unsigned long long>(ch * upi), d = static_cast<unsigned long long>(zh);
    // A rectangle without extent has no ratio, so the zoom falls back to 1/1 instead of dividing
    // by zero.
    if (n == 0 || d == 0) n = d = 1;
    Reduce(n, d);
    if (n == 0 || d == 0) n = d = 1;
    ZoomSet(static_cast<unsigned>(n), static_cast<unsigned>(d), 0);

    // The view is the whole client, margin included, in database units. At 508/5 a pixel is 250
    // units, so 860 pixels are 215000. Subtracting half the surplus of 15000 moves the left edge
    // 7500 units, or 30 pixels, outside the rectangle.
    const LONG vw = ViewLength(Width(m_rcClient)), vh = ViewLength(Height(m_rcClient));
    m_rcView.left = z.left - (vw - Width(z)) / 2;
    m_rcView.top = z.top - (vh - Height(z)) / 2;
    m_rcView.right = m_rcView.left + vw;
    m_rcView.bottom = m_rcView.top + vh;
    m_bMargin = margin;
    UpdateMapperObjects();
}

// Taking a quarter off both ends halves the rectangle and so about doubles the magnification,
// until ZoomRect stops it at one pixel per database unit.
void CMapper::ZoomPlus()
{
    const LONG qx = Width(m_rcZoom) / 4, qy = Height(m_rcZoom) / 4;
    m_rcZoom.left += qx;
    m_rcZoom.right -= qx;
    m_rcZoom.top += qy;
    m_rcZoom.bottom -= qy;
    m_bFit = 0;
    ZoomRect(1);
}

void CMapper::ZoomPlus(const POINT* point)
{
    // The centre is read before zooming, since ZoomPlus may push the rectangle back onto the
    // sheet. Shifting by the distance from this centre brings the chosen point to the middle.
    const LONG cx = m_rcZoom.left + Width(m_rcZoom) / 2, cy = m_rcZoom.top + Height(m_rcZoom) / 2;
    ZoomPlus();
    const LONG dx = point->x - cx, dy = point->y - cy;
    m_rcZoom = RECT{m_rcZoom.left + dx, m_rcZoom.top + dy, m_rcZoom.right + dx, m_rcZoom.bottom + dy};
    ZoomRect(1);
}

// Adding half the size at both ends doubles the rectangle. Once it exceeds the sheet in a
// direction, ZoomRect cuts it back to the sheet there.
void CMapper::ZoomMinus()
{
    const LONG hx = Width(m_rcZoom) / 2, hy = Height(m_rcZoom) / 2;
    m_rcZoom.left -= hx;
    m_rcZoom.right += hx;
    m_rcZoom.top -= hy;
    m_rcZoom.bottom += hy;
    m_bFit = 0;
    ZoomRect(1);
}

// Doubles the rectangle like ZoomMinus, but around the given point, in database units, instead of
// the old centre.
void CMapper::ZoomOutAt(const POINT* point)
{
    const LONG w = Width(m_rcZoom), h = Height(m_rcZoom);
    m_rcZoom = RECT{point->x - w, point->y - h, point->x + w, point->y + h};
    m_bFit = 0;
    ZoomRect(1);
}

// The fraction is the part of the page that stays in sight, so smaller values magnify more. With
// 0.5 a page 200000 wide loses 50000 at both ends, and its middle 100000 fills the client.
void CMapper::ZoomPercent(float fraction)
{
    const float w = static_cast<float>(Width(m_rcPage)), h = static_cast<float>(Height(m_rcPage));
    const LONG dx = static_cast<LONG>((w - w * fraction) / 2), dy = static_cast<LONG>((h - h * fraction) / 2);
    const RECT r{m_rcPage.left + dx, m_rcPage.top + dy, m_rcPage.right - dx, m_rcPage.bottom - dy};
    SetView(&r);
    ZoomRect(&r, 1);
}

void CMapper::ZoomPage()
{
    const RECT page = m_rcPage;
    SetView(&page);
    ZoomRect(&page, 1);
    // Set last, because ZoomRect(&page, 1) clears it. From here on SetClient refits the page when
    // the client changes.
    m_bFit = 1;
}

void CMapper::ZoomSheet()
{
    RECT sheet;
    GetSheetRect(&sheet);
    ZoomRect(&sheet, 1);
    m_bFit = 1;
}

void CMapper::StoreZoom(tagMORZOOMSTATE* state) const
{
    state->dwFlags = ZOOMSTATE_VALID | (m_bFit ? ZOOMSTATE_FIT : 0) | (m_bMargin ? ZOOMSTATE_MARGIN : 0);
    // The zoom rectangle is saved, not the view, because the view depends on the client size of
    // the moment. RestoreZoom can so refit into a client of another size.
    state->rcView = m_rcZoom;
}

// A state without the valid bit is ignored and the current zoom stays. The overload that takes
// just the margin is used, since the one with a rectangle would clear the fit flag set here.
void CMapper::RestoreZoom(const tagMORZOOMSTATE* state)
{
    if (!(state->dwFlags & ZOOMSTATE_VALID)) return;
    m_bFit = (state->dwFlags & ZOOMSTATE_FIT) ? 1 : 0;
    m_rcZoom = state->rcView;
    ZoomRect((state->dwFlags & ZOOMSTATE_MARGIN) ? 1 : 0);
}

// Rounds the requested axes to the round step counted from the origin and reports the shift where
// dx or dy is given. With a step of 0, or no axis requested, it returns 0 and leaves out
// untouched, as it does for a single axis not asked for.
int CMapper::InteliRound(const POINT* point, POINT* out, int* dx, int* dy, int doX, int doY) const
{
    if (m_nRoundStep == 0) return 0;
    const long long step = m_nRoundStep;
    if (doX) {
        out->x = kmf::render::NextStepBeyond(point->x, m_origin.x, step);
        if (dx) *dx = out->x - point->x;
    }
    if (doY) {
        out->y = kmf::render::NextStepBeyond(point->y, m_origin.y, step);
        if (dy) *dy = out->y - point->y;
    }
    return (doX || doY) ? 1 : 0;
}

// ---- conversions through the mapper object -----------------------------------------

void CMapper::DBtoVW(POINT* point)
{
    // Source and target are the same point, so the conversion happens in place.
    m_pObject->MapPoints(point, point, 1, nullptr, nullptr, 0);
}
void CMapper::DBtoVW(RECT* rect)
{
    m_pObject->MapRects(rect, rect, 1, nullptr, nullptr, 0);
}
void CMapper::VWtoDB(POINT* point)
{
    m_pObject->MapPoints(point, point, 1, nullptr, nullptr, MAPF_INVERSE);
}
void CMapper::VWtoDB(RECT* rect)
{
    m_pObject->MapRects(rect, rect, 1, nullptr, nullptr, MAPF_INVERSE);
}
void CMapper::absDBtoVW(POINT* point)
{
    // Lengths are scaled without the client and view corners, which is what sets the abs
    // conversions apart from those for positions.
    m_pObject->MapPoints(point, point, 1, nullptr, nullptr, MAPF_LENGTHS);
}
void CMapper::absVWtoDB(POINT* point)
{
    m_pObject->MapPoints(point, point, 1, nullptr, nullptr, MAPF_LENGTHS | MAPF_INVERSE);
}

namespace {
// Maps a single number through the same object as points and rectangles. Positions are taken as x
// unless MAPF_AXIS_Y is given; lengths need no axis, because one scale serves both directions.
int MapOne(CMapperObject* object, int v, DWORD flags)
{
    LONG in = v, out = 0;
    object->MapLengths(&in, &out, 1, flags);
    return out;
}
} // namespace

int CMapper::DBtoVWx(int x)
{
    return MapOne(m_pObject, x, 0);
}
int CMapper::DBtoVWy(int y)
{
    return MapOne(m_pObject, y, MAPF_AXIS_Y);
}
int CMapper::VWtoDBx(int x)
{
    return MapOne(m_pObject, x, MAPF_INVERSE);
}
int CMapper::VWtoDBy(int y)
{
    return MapOne(m_pObject, y, MAPF_INVERSE | MAPF_AXIS_Y);
}
int CMapper::absDBtoVW(int length)
{
    return MapOne(m_pObject, length, MAPF_LENGTHS);
}
int CMapper::absVWtoDB(int length)
{
    return MapOne(m_pObject, length, MAPF_LENGTHS | MAPF_INVERSE);
}

// ---- user units --------------------------------------------------------------------

int CMapper::absUStoDB(double us, const CUserUnit* unit) const
{
    // A null unit means the mapper's own. At least one of the two has to exist, since the pointer
    // is used without a further check.
    const CUserUnit* u = unit ? unit : m_pUserUnit;
    // The fraction is cut off toward zero. 2.5 cm gives 2.5 * 50 * 25400 / 127 = 25000 units.
    return static_cast<int>(std::trunc(us * u->nNumerator * UnitsPerInch() / u->nDenominator));
}

double CMapper::absDBtoUS(int db, const CUserUnit* unit) const
{
    const CUserUnit* u = unit ? unit : m_pUserUnit;
    // The casts move the products into doubles before multiplying, where integers could overflow.
    // 25000 units come back as 2.5 cm.
    return static_cast<double>(db) * u->nDenominator / (static_cast<double>(u->nNumerator) * UnitsPerInch());
}

// User positions are measured from the origin and database positions are absolute, so the origin
// is added here and subtracted on the way back in DBtoUSx.
int CMapper::UStoDBx(double us, const CUserUnit* unit) const
{
    return absUStoDB(us, unit) + m_origin.x;
}
int CMapper::UStoDBy(double us, const CUserUnit* unit) const
{
    return absUStoDB(us, unit) + m_origin.y;
}
double CMapper::DBtoUSx(int db, const CUserUnit* unit) const
{
    return absDBtoUS(db - m_origin.x, unit);
}
double CMapper::DBtoUSy(int db, const CUserUnit* unit) const
{
    return absDBtoUS(db - m_origin.y, unit);
}

void CMapper::UStoDB(const tagFCRECT* in, RECT* out, const CUserUnit* unit) const
{
    out->left = UStoDBx(in->left, unit);
    out->right = UStoDBx(in->right, unit);
    out->top = UStoDBy(in->top, unit);
    out->bottom = UStoDBy(in->bottom, unit);
}

// The value passes through whole database units first, so a position in the view agrees with the
// one UStoDBx would store.
int CMapper::UStoVWx(double us, const CUserUnit* unit)
{
    return DBtoVWx(absUStoDB(us, unit) + m_origin.x);
}
int CMapper::UStoVWy(double us, const CUserUnit* unit)
{
    return DBtoVWy(absUStoDB(us, unit) + m_origin.y);
}
double CMapper::VWtoUSx(int v, const CUserUnit* unit)
{
    return absDBtoUS(VWtoDBx(v) - m_origin.x, unit);
}
double CMapper::VWtoUSy(int v, const CUserUnit* unit)
{
    return absDBtoUS(VWtoDBy(v) - m_origin.y, unit);
}
int CMapper::absUStoVW(double us, const CUserUnit* unit)
{
    return absDBtoVW(absUStoDB(us, unit));
}
double CMapper::absVWtoUS(int v, const CUserUnit* unit)
{
    return absDBtoUS(absVWtoDB(v), unit);
}

// ---- arrays ------------------------------------------------------------------------

namespace {

// The middle point b can go if it repeats a neighbour, or if it lies within one pixel of both
// neighbours in x and in y.
bool Redundant(const POINT& a, const POINT& b, const POINT& c)
{
    if ((b.x == c.x && b.y == c.y) || (a.x == b.x && a.y == b.y)) return true;
    return std::abs(b.x - a.x) < 2 && std::abs(b.y - a.y) < 2 && std::abs(b.x - c.x) < 2 && std::abs(b.y - c.y) < 2;
}

} // namespace

// Converts points with the mapper's own fields and returns how many were kept; dst needs room for
// count points. The write index does not overtake the read index, so src and dst may be the same
// array. When reduce is set, dedupe has no effect.
int CMapper::ConvertArray(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe,
                          bool dbOffset) const
{
    if (!src || !dst || count <= 0) return 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        POINT p;
        if (dbOffset) {
            // The offset is in database units here and is scaled with the point; in the other
            // branch it is in pixels and added afterwards. At scale 0.01 with zero corners, x =
            // 1234 and ox = 100 give 13 here and 112 there.
            p.x = static_cast<LONG>(m_dScale * (src[i].x + ox - m_rcView.left) + 0.5 + m_rcClient.left);
            p.y = static_cast<LONG>(m_dScale * (src[i].y + oy - m_rcView.top) + 0.5 + m_rcClient.top);
        } else {
            p.x = static_cast<LONG>(m_dScale * (src[i].x - m_rcView.left) + 0.5 + m_rcClient.left) + ox;
            p.y = static_cast<LONG>(m_dScale * (src[i].y - m_rcView.top) + 0.5 + m_rcClient.top) + oy;
        }
        if (reduce) {
            dst[n++] = p;
            // The newest point replaces a redundant middle one, so the end of the line survives.
            // It loops because the shorter tail can be redundant again: (0,0), (1,0), (1,1)
            // becomes (0,0), (1,1). Two equal points alone stay, as three are needed.
            while (n >= 3 && Redundant(dst[n - 3], dst[n - 2], dst[n - 1])) {
                dst[n - 2] = dst[n - 1];
                --n;
            }
        } else if (dedupe && n > 0 && dst[n - 1].x == p.x && dst[n - 1].y == p.y) {
            continue;
        } else {
            dst[n++] = p;
        }
    }
    return n;
}

int CMapper::DBtoVWArray(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const
{
    return ConvertArray(src, count, dst, ox, oy, reduce, dedupe, false);
}
// Same offset handling and result as DBtoVWArray.
int CMapper::DBtoVWArrayExt(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const
{
    return ConvertArray(src, count, dst, ox, oy, reduce, dedupe, false);
}
int CMapper::DBtoVWArrayE(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const
{
    return ConvertArray(src, count, dst, ox, oy, reduce, dedupe, true);
}

// Handles x values alone and drops none, so the result matches src index by index. The offset is
// in database units and added before scaling.
int CMapper::DBtoVWArrayX(const int* src, int count, int* dst, int ox)
{
    if (!src || !dst || count <= 0) return 0;
    for (int i = 0; i < count; ++i) dst[i] = absDBtoVW(src[i] + ox - m_rcView.left) + m_rcClient.left;
    return count;
}

// ---- mapper objects ----------------------------------------------------------------

IMorMapper* CMapper::CreateMapperObject(int link, int readOnly)
{
    // The new object is a snapshot of the current scale, corners, round step and origin. This
    // mapper updates m_pObject alone, so an unlinked object gets no later changes from it.
    auto* object = new (std::nothrow)
        CMapperObject(m_dScale, POINT{m_rcClient.left, m_rcClient.top}, POINT{m_rcView.left, m_rcView.top},
                      static_cast<LONG>(m_nRoundStep), m_origin, readOnly ? TRUE : FALSE);
    if (!object) return nullptr;
    // If linking fails, the fresh object is released and null returned, so the caller does not get
    // an object that silently stays behind the view.
    if (link && !m_pObject->AddChild(object)) {
        object->Release();
        return nullptr;
    }
    return object;
}

// Hands out the mapper's own object without adding a reference. A caller that keeps it beyond the
// mapper's life has to call AddRef.
IMorMapper* CMapper::GetMapperObject()
{
    return m_pObject;
}
