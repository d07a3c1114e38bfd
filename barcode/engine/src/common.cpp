// Bar lists, result records and the helpers that every generator shares.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "internal.h"

using namespace bcengine;

namespace {

// Points of a bar's line: a rectangle is closed in five, a corner mark in
// seven.
constexpr INT kBarPoints = 5;
constexpr INT kMarkPoints = 7;

// Copies the outline into the caller's arrays and marks the final point as the last one. Nothing
// is added to close the shape, so the list passed in must end on the point it began with, and both
// arrays must have room for all of its points.
void FillLine(BarLine& line, POINT* points, INT* types, std::initializer_list<POINT> pts)
{
    const INT n = static_cast<INT>(pts.size());
    line.lpPoints = points;
    line.lpTypes = types;
    line.nPoints = n;
    line.bClosed = 1;
    INT i = 0;
    for (const POINT& p : pts) {
        points[i] = p;
        types[i] = (i == n - 1) ? kBarPointLast : kBarPointLine;
        ++i;
    }
}

// Builds an L by cutting a square out of the box corner that points away from the symbol, so that
// the two strips left over run along the symbol's edges. With a box 10 units wide, d is 8 and the
// strips are 2 thick. The notch takes its size from the width for both directions, so the boxes
// have to be square.
void CornerMark(BarLine& line, POINT* points, INT* types, const RECT& r, int mark)
{
    const LONG x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    const LONG d = static_cast<LONG>(0.8 * (x1 - x0));
    switch (mark) {
    case 0:
        FillLine(line, points, types,
                 {{x0 + d, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0 + d}, {x0 + d, y0 + d}, {x0 + d, y0}});
        break;
    case 1:
        FillLine(line, points, types,
                 {{x0, y0}, {x1 - d, y0}, {x1 - d, y0 + d}, {x1, y0 + d}, {x1, y1}, {x0, y1}, {x0, y0}});
        break;
    case 2:
        FillLine(line, points, types,
                 {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1 - d}, {x1 - d, y1 - d}, {x1 - d, y1}, {x0, y1}});
        break;
    default:
        FillLine(line, points, types,
                 {{x0, y0}, {x1, y0}, {x1, y1}, {x0 + d, y1}, {x0 + d, y1 - d}, {x0, y1 - d}, {x0, y0}});
        break;
    }
}

// The bar list's parts laid out in one block: the list, its lines, then all
// points and all point types.
struct BarListLayout {
    INT count = 0;
    INT marks = 0;
    size_t points = 0;
    size_t bytes = 0;
};

// Works out the block size before anything is placed. Ten rectangles with corners give 4 marks and
// 10 * 5 + 4 * 2 = 58 points, since a mark needs two points more than a bar. A negative count is
// taken as an empty list.
BarListLayout LayoutOf(INT count, INT corners)
{
    BarListLayout l;
    l.count = count < 0 ? 0 : count;
    l.marks = corners ? std::min<INT>(l.count, 4) : 0;
    l.points = static_cast<size_t>(l.count) * kBarPoints + static_cast<size_t>(l.marks) * (kMarkPoints - kBarPoints);
    l.bytes = sizeof(BarList) + l.count * sizeof(BarLine) + l.points * (sizeof(POINT) + sizeof(INT));
    return l;
}

// Fills the block at `at` (LayoutOf(...).bytes long, aligned for pointers).
BarList* PlaceBarList(void* at, const BarListLayout& l, const RECT* rectangles)
{
    auto* list = static_cast<BarList*>(at);
    // The parts follow each other without padding: the list and its lines hold pointers and come
    // first, the points and integer types with weaker alignment come after. Changing this order
    // would need padding, and the sum in LayoutOf has to change with it.
    auto* lines = reinterpret_cast<BarLine*>(list + 1);
    auto* points = reinterpret_cast<POINT*>(lines + l.count);
    auto* types = reinterpret_cast<INT*>(points + l.points);
    list->lpLines = lines;
    list->nLines = l.count;
    // The first rectangles are taken as corner boxes purely by position, and the index also
    // selects which corner is drawn. The boxes must therefore stand ahead of all bars, in the
    // order in which AddCornerBoxes adds them.
    for (INT i = 0; i < l.marks; ++i) {
        CornerMark(lines[i], points, types, rectangles[i], i);
        points += kMarkPoints;
        types += kMarkPoints;
    }
    for (INT i = l.marks; i < l.count; ++i) {
        const RECT& r = rectangles[i];
        BarLine& line = lines[i];
        line.lpPoints = points;
        line.lpTypes = types;
        line.nPoints = kBarPoints;
        line.bClosed = 1;
        points[0] = POINT{r.left, r.top};
        points[1] = POINT{r.right, r.top};
        points[2] = POINT{r.right, r.bottom};
        points[3] = POINT{r.left, r.bottom};
        points[4] = POINT{r.left, r.top};
        types[0] = types[1] = types[2] = types[3] = kBarPointLine;
        types[4] = kBarPointLast;
        points += kBarPoints;
        types += kBarPoints;
    }
    return list;
}

// Uses malloc because the blocks are handed out in plain records and released with std::free. A
// size of zero is raised to one, since malloc(0) may return null and would then look like a
// failure.
void* AllocBlock(size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Grid steps of module rounding (exact values, not 25.4 / dpi).
double g_gridStep = 0;
INT g_gridDpi = 0;
// Steps counted by the latest rounding; it stays 0 while rounding is off.
INT g_stepCount = 0;

BarCodeStringLoader g_loader = nullptr;

// Unknown ids give an empty string rather than null, because LoadResString assigns the return
// value straight to a std::string.
const char* BuiltInString(UINT id)
{
    switch (id) {
    case 18: return "High density";
    case 19: return "Medium density";
    case 20: return "Low density";
    case 21: return "Very low density";
    case 117: return "Reduced";
    default: return "";
    }
}

// Rows are found by position, not by searching for the type number, so row n must describe type n.
// Too few rows would still compile and leave zeroed entries at the end.
const BarCodeTypeInfo kCatalogue[kBarCodeTypeCount] = {
    {0, "Datalogic 2 of 5", BarCodeGenerator::TwoOfFiveFiveElement, 1, 0},
    {1, "IATA 2 of 5", BarCodeGenerator::TwoOfFiveFamily, 1, 0},
    {2, "Industrial 2 of 5", BarCodeGenerator::TwoOfFiveFamily, 0, 0},
    {3, "Interleaved 2 of 5", BarCodeGenerator::Interleaved2of5, 0, 0},
    {4, "Industrial 2 of 5, inverted", BarCodeGenerator::TwoOfFiveFamily, 2, 0},
    {5, "Matrix 2 of 5", BarCodeGenerator::TwoOfFiveFiveElement, 0, 0},
    {6, "ISSN", BarCodeGenerator::EAN13, 0, 0},
    {7, "ISBN", BarCodeGenerator::EAN13, 0, 0},
    {8, "EAN-13", BarCodeGenerator::EAN13, 0, 0},
    {9, "EAN-8", BarCodeGenerator::EAN8, 0, 0},
    {10, "UPC-A", BarCodeGenerator::UPCA, 0, 0},
    {11, "UPC-E", BarCodeGenerator::UPCE, 0, 0},
    {12, "ITF-6", BarCodeGenerator::ITF, 0, 6},
    {13, "ITF-14", BarCodeGenerator::ITF, 0, 14},
    {14, "ITF-16", BarCodeGenerator::ITF, 0, 16},
    // 15 takes application identifiers, 16 the plain data with escapes; the
    // generator itself treats both alike.
    {15, "EAN-128", BarCodeGenerator::Code128, 0, 0},
    {16, "Code 128", BarCodeGenerator::Code128, 0, 0},
    {17, "Code 39", BarCodeGenerator::Code39, 0, 0},
    {18, "Code 93", BarCodeGenerator::Code93, 0, 0},
    {19, "Codabar", BarCodeGenerator::Codabar, 0, 0},
};

} // namespace

// Returns null for a type outside the table. The row belongs to the static table and must not be
// freed.
const BarCodeTypeInfo* GetBarCodeTypeInfo(INT type)
{
    if (type < 0 || type >= kBarCodeTypeCount) return nullptr;
    return &kCatalogue[type];
}

// The list comes back as a single block, to be released with FreeBarList. The rectangles are not
// read when the count is zero, so an empty vector's data pointer will do.
BarList* BuildBarList(const RECT* rectangles, INT count, INT corners)
{
    const BarListLayout l = LayoutOf(count, corners);
    return PlaceBarList(AllocBlock(l.bytes), l, rectangles);
}

void FreeBarList(BarList* list)
{
    std::free(list);
}

// The record's members are separate blocks and go first, since the pointers to them are lost with
// the record. No destructor is run, so BarCodeResult must not gain members that need one.
void FreeBarCodeResult(BarCodeResult* result)
{
    if (!result) return;
    FreeBarList(result->bars);
    std::free(result->text);
    std::free(result->textPositions);
    std::free(result->label);
    std::free(result);
}

// A resolution without a table entry switches rounding off and is read back as 0, not as the value
// that was passed.
void SetModuleRoundingDpi(INT dpi)
{
    switch (dpi) {
    case 200: g_gridStep = 0.125; break;
    case 300: g_gridStep = 0.0833; break;
    case 400: g_gridStep = 0.0625; break;
    case 600: g_gridStep = 0.0416; break;
    case 1200: g_gridStep = 0.0208; break;
    default:
        g_gridStep = 0;
        dpi = 0;
        break;
    }
    g_gridDpi = dpi;
}

INT GetModuleRoundingDpi()
{
    return g_gridDpi;
}

// Rounds a module width to whole grid steps and reports how many were used. With no grid set the
// width comes back unchanged and the count is 0; otherwise the result is at least one step.
double bcengine::RoundModuleWithSteps(double m, INT* steps)
{
    const double s = g_gridStep;
    INT count = 0;
    double v = m;
    if (s > 0) {
        count = 1;
        v = s;
        // Bounded: a module beyond a metre is no bar code.
        while (v < m && count < 100000) {
            v += s;
            ++count;
        }
        // The loop has stopped at the first multiple not below m; this goes back one step if that
        // is nearer and still at least 0.19 mm. On the 0.0833 grid, 0.26 first becomes 0.3332 and
        // then falls back to 0.2499 with 3 steps, while 0.18 stays at 0.2499 because 0.1666 would
        // be under the limit.
        if (v - s >= 0.19 && std::fabs(v - m) > s / 2) {
            v -= s;
            --count;
        }
    }
    g_stepCount = count;
    if (steps) *steps = count;
    return v;
}

double RoundModuleWidth(double moduleMm)
{
    return RoundModuleWithSteps(moduleMm, nullptr);
}

INT GetModuleStepCount()
{
    return g_stepCount;
}

UINT GetDensityTextId(float moduleMm)
{
    const double m = moduleMm;
    if (m <= 0.24) return 18;
    if (m <= 0.3) return 19;
    if (m <= 0.5) return 20;
    return 21;
}

// A null string is allowed and simply skipped, which lets the generators pass on an optional
// density text unchecked.
std::string* GetDensityText(std::string* out, float moduleMm)
{
    if (out) LoadResString(out, GetDensityTextId(moduleMm));
    return out;
}

// Takes b thousandths of a millimetre off a bar, half at either side, and rewrites just its left
// and right edges. The caller fills in the rectangle beforehand, because a b of 0 leaves it as it
// is. A negative b widens the bar.
void ReduceBarWidth(double x0, double x1, INT r, double b, RECT* bar)
{
    if (b == 0 || !bar) return;
    // The reduction is cut to whole units before it is halved. For b = 100 at 600 units per inch,
    // 2.36 becomes 2 and half is 1, so edges 20 and 30 become 21 and 29. For b = 50 half is 0.5,
    // and the truncation below gives 20 and 29.
    double half = std::trunc(b / 1000.0 * r / 25.4) / 2.0;
    const INT limit = U(x1 - x0, r) / 2;
    half = std::min(half, static_cast<double>(limit));
    const INT left = ToInt(std::trunc(U(x0, r) + half));
    INT right = ToInt(std::trunc(U(x1, r) - half));
    // However strong the reduction, a bar keeps a width of at least one unit and does not vanish
    // or turn inside out.
    if (right <= left) right = left + 1;
    bar->left = left;
    bar->right = right;
}

// Stores the check digit in slot 0 as well as returning it; GenerateEAN13 reads it from the slot
// when it draws the right half. For 400638133393 the digit is 1.
INT ComputeEan13CheckDigit(EanDigitRegister& reg)
{
    // Slots 1-12 hold the data digits counted from the right.
    reg.digits[0] = WeightedMod10CheckDigit(12, 3, [&](size_t i) { return reg.digits[1 + i]; });
    return reg.digits[0];
}

// Overwrites slot 5, so a check digit that came with the data is replaced. For 9638507 the digit
// is 4.
INT ComputeEan8CheckDigit(EanDigitRegister& reg)
{
    // The seven data digits stand in slots 6-12, the check digit in slot 5.
    reg.digits[5] = WeightedMod10CheckDigit(7, 3, [&](size_t i) { return reg.digits[6 + i]; });
    return reg.digits[5];
}

// Passing null goes back to the built-in strings.
void SetBarCodeStringLoader(BarCodeStringLoader loader)
{
    g_loader = loader;
}

// The built-in text steps in when there is no loader, when the loader reports failure and when it
// succeeds with an empty string. The result is cut to 255 characters whatever its source.
std::string* LoadResString(std::string* out, UINT id)
{
    if (!out) return out;
    out->clear();
    if (!g_loader || !g_loader(id, out) || out->empty()) *out = BuiltInString(id);
    if (out->size() > 255) out->resize(255);
    return out;
}

INT MmToUnits(double mm, INT unitsPerInch)
{
    return U(mm, unitsPerInch);
}

namespace {

// The work lists' buffers of the thread's last generation, taken by the next
// one, so that a generation allocates no lists once the buffers have grown.
struct KeptLists {
    std::vector<RECT> bars;
    std::string text;
    std::vector<POINT> positions;
    // True while a WorkLists object on this thread holds the buffers; a nested one sees it and
    // works with its own.
    bool taken = false;
};
thread_local KeptLists t_kept;

// Buffers past this many bytes go back to the heap rather than stay kept.
constexpr size_t kKeptBytes = 1 << 20;

} // namespace

WorkLists::WorkLists()
{
    // A generation started while another runs on this thread (from a canvas
    // call) takes fresh lists.
    if (t_kept.taken) return;
    t_kept.taken = true;
    owner_ = true;
    // Swapping hands over the grown buffers without copying. They arrive empty, because the
    // destructor clears them before giving them back.
    bars.swap(t_kept.bars);
    text.swap(t_kept.text);
    positions.swap(t_kept.positions);
}

WorkLists::~WorkLists()
{
    if (!owner_) return;
    // Released before the size test, since the early return below would otherwise leave the
    // buffers marked as taken and the thread would not reuse any again.
    t_kept.taken = false;
    if (bars.capacity() * sizeof(RECT) + text.capacity() + positions.capacity() * sizeof(POINT) > kKeptBytes) return;
    // Clearing drops the contents but keeps the capacity, which is what makes handing the buffers
    // back worthwhile.
    bars.clear();
    text.clear();
    positions.clear();
    bars.swap(t_kept.bars);
    text.swap(t_kept.text);
    positions.swap(t_kept.positions);
}

// The boxes run clockwise from the top left, matching the mark numbers in CornerMark, and must be
// added before the first bar. They lie outside the w by h area, so the top and left ones have
// negative coordinates.
void bcengine::AddCornerBoxes(WorkLists& lists, IBarCodePreview* canvas, INT w, INT h, INT k)
{
    const RECT boxes[4] = {{-k, -k, 0, 0}, {w, -k, w + k, 0}, {w, h, w + k, h + k}, {-k, h, 0, h + k}};
    for (INT i = 0; i < 4; ++i) {
        lists.bars.push_back(boxes[i]);
        if (canvas) canvas->DrawCornerMark(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom, 0, i);
    }
}

// Copies everything out of the work lists into blocks of the result's own, so the lists may go
// back to the thread's buffers afterwards. The caller releases the result with FreeBarCodeResult.
BarCodeResult* bcengine::MakeResult(const WorkLists& lists, BOOL corners, bool withText, const LOGFONTA* font,
                                    const RECT& background)
{
    // The braces zero the record, so pointers that are not set below stay null and can be freed
    // like the others.
    auto* r = new (AllocBlock(sizeof(BarCodeResult))) BarCodeResult{};
    r->bars = BuildBarList(lists.bars.data(), static_cast<INT>(lists.bars.size()), corners);
    if (withText && !lists.text.empty()) {
        // One position is copied for each character, so the position list must be at least as long
        // as the text.
        const size_t n = lists.text.size();
        r->textCount = static_cast<INT>(n);
        r->text = static_cast<char*>(AllocBlock(n + 1));
        std::memcpy(r->text, lists.text.data(), n);
        r->text[n] = 0;
        r->textPositions = static_cast<POINT*>(AllocBlock(n * sizeof(POINT)));
        std::memcpy(r->textPositions, lists.positions.data(), n * sizeof(POINT));
    }
    if (font) r->textFont = *font;
    r->hasBackground = 1;
    r->background = background;
    r->barColor = 0;
    r->backgroundColor = 0xFFFFFF;
    return r;
}

// Turns width digits into alternating bars and spaces, so "212" gives a bar of 2, a space of 1 and
// a bar of 2. Each call starts again with a bar, so a pattern that another one follows should have
// an even length.
void bcengine::AppendWidths(std::vector<Element>& out, const char* widths)
{
    bool bar = true;
    for (const char* p = widths; *p; ++p, bar = !bar) out.push_back(Element{static_cast<double>(*p - '0'), bar});
}

// Merges a run of 1s into a single bar and leaves x behind the last module, so calls can be
// chained. "1011" gives a bar of one module, a gap and a bar of two. Edges are converted from the
// running position in millimetres, which keeps unit rounding from adding up. Runs are not merged
// across calls, so neighbouring patterns should not meet with 1 against 1.
void bcengine::LayModules(WorkLists& lists, IBarCodePreview* canvas, const char* modules, double& x, double X, INT top,
                          INT bottom, INT r, double bwr)
{
    for (const char* p = modules; *p;) {
        if (*p != '1') {
            x += X;
            ++p;
            continue;
        }
        const double x0 = x;
        while (*p == '1') {
            x += X;
            ++p;
        }
        RECT bar{U(x0, r), top, U(x, r), bottom};
        ReduceBarWidth(x0, x, r, bwr, &bar);
        lists.AddBar(bar, canvas);
    }
}

// Indexed by digit; two of the five places in each row are 1.
const char* const bcengine::kTwoOfFiveDigits[10] = {"00110", "10001", "01001", "11000", "00101",
                                                    "10100", "01100", "00011", "10010", "01010"};

// Expects *widthMm to hold the full width including both quiet zones of q modules, and may raise
// *heightMm. The font is changed in place, and its final state goes into the result.
BarCodeResult* bcengine::LayOutLinear(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                                      std::string* densityText, double X, INT q, double bwr, BOOL readable,
                                      LOGFONTA* font, BOOL corners, const LinearSymbol& sym)
{
    const INT W = U(*widthMm, upi);
    GetDensityText(densityText, static_cast<float>(X));

    LOGFONTA localFont{};
    if (!font) font = &localFont;
    INT h = 0, w = 0;
    if (canvas) {
        canvas->SetFont(font, upi);
        INT heights[2] = {0, 0};
        canvas->GetTextHeights(heights);
        w = heights[0];
        h = heights[1];
    } else {
        h = -PointsToUnits(font->lfHeight, upi);
        w = h / 2;
        font->lfHeight = PointsToUnits(font->lfHeight, upi);
    }
    const INT T = readable ? h + U(X, upi) : 0;

    INT H = U(*heightMm, upi);
    const INT barH = std::max(H - T, 0);
    // Bars must reach both 15% of the width and the symbology's own minimum, or the height grows
    // to fit. For W = 1000, T = 50 and a 5 mm minimum at 600 units per inch, the larger of 168 and
    // 200 wins and *heightMm becomes 8.47.
    if (barH < 0.15 * W || barH * 25.4 / upi < sym.minBarMm) {
        const double total = std::max(static_cast<double>(U(sym.minBarMm, upi) + T), 0.15 * W + T);
        *heightMm = total * 25.4 / upi;
        H = ToInt(total);
    }
    if (canvas) {
        canvas->FitToCanvas(W, H);
        canvas->DrawBar(0, 0, W, H, 0xFFFFFF);
    }

    WorkLists lists;
    if (corners) AddCornerBoxes(lists, canvas, W, H, U(2, upi));

    // Human-readable line: one cell a character, each as wide as the font's
    // character (half its height), the line centred under the bars. A line
    // that would be wider than the bars is set in a smaller font whose cells
    // share the bars' width evenly, so that it neither overhangs nor overlaps.
    const INT L = static_cast<INT>(sym.text.size());
    if (L > 0) {
        const long long Q = U(q * X, upi);
        const long long inner = std::max<long long>(W - 2 * Q, 0);
        const INT y = U(*heightMm + 2 * X, upi) - T;
        // At least 1, because it divides below and a tiny font may report a width of 0.
        const long long natural = std::max(w, 1);
        const long long pitch = std::min(natural, inner / L);
        INT drawnHeight = h;
        if (pitch < natural) {
            const long long smaller = font->lfHeight * pitch / natural;
            // Scales the font by the narrowed pitch: cells going from 20 to 15 turn a height of
            // -40 into -30. A result of 0 would ask for the default size, so it becomes 1 with the
            // old sign.
            font->lfHeight = static_cast<LONG>(smaller != 0 ? smaller : (font->lfHeight < 0 ? -1 : 1));
            if (canvas) {
                canvas->SetFont(font, upi);
                INT heights[2] = {0, 0};
                canvas->GetTextHeights(heights);
                drawnHeight = heights[1];
            }
        }
        const long long start = Q + (inner - pitch * L) / 2;
        for (INT i = 0; i < L; ++i) {
            const char c = sym.text[static_cast<size_t>(i)];
            const INT x = static_cast<INT>(start + pitch * i);
            if (readable && canvas) {
                const char s[2] = {c, 0};
                // On the screen each glyph stands in the middle of its cell,
                // so that a proportional face shows even gaps too; the
                // extent is in the canvas's pixels, the height tells their size.
                RECT extent{};
                canvas->GetTextExtent(&extent, s);
                const long long cy = extent.bottom - extent.top;
                // Scales the glyph's width from canvas pixels to output units by the ratio of the
                // two text heights. A zero height gives width 0 instead of a division by zero.
                const long long glyph =
                    cy > 0 ? (extent.right - extent.left) * static_cast<long long>(drawnHeight) / cy : 0;
                canvas->DrawText(static_cast<INT>(x + std::max<long long>((pitch - glyph) / 2, 0)), H - T, s);
            }
            // A skipped space still uses up its cell, because x comes from the index and not from
            // the number of characters added.
            if (c != ' ' || sym.keepSpaces) lists.AddChar(c, x, y);
        }
    }

    // Bars.
    const INT bottom = readable ? H - T : H;
    // The first element starts behind the left quiet zone.
    double x = q * X;
    for (const Element& e : sym.elements) {
        const double x0 = x;
        x += e.modules * X;
        if (!e.bar) continue;
        RECT bar{U(x0, upi), 0, U(x, upi), bottom};
        ReduceBarWidth(x0, x, upi, bwr, &bar);
        lists.AddBar(bar, canvas);
    }
    return MakeResult(lists, corners, readable != 0, font, RECT{0, 0, W, H});
}
