// The two-of-five codes: Industrial, IATA, inverted Industrial, Datalogic,
// Matrix, Interleaved 2 of 5 and ITF-6/14/16.
#include <algorithm>
#include <cmath>

#include "internal.h"

using namespace bcengine;

namespace {

// Turns digit strings into two-of-five symbols: bars, text positions and the realised size in
// millimetres. Each generator first reduces the data to digits, settles the module width, wide
// ratio and quiet zone, and derives width and then height from them; only then does it draw the
// background and lay out bars and text. The non-interleaved forms share one generator, while
// Interleaved 2 of 5 and ITF share LayInterleaved. Positions run in millimetres and are converted
// to units at each edge. The size pointers, and a font if given, are written back to the caller.
std::string Digits(std::string_view data)
{
    std::string d;
    d.reserve(data.size() + 2);
    // A character that is no digit becomes 0 instead of being dropped, so the length holds and
    // every later table index c - '0' stays within 0 to 9.
    for (char c : data) d.push_back(IsDigit(c) ? c : '0');
    return d;
}

double Wide(const char* pattern, int k, double r)
{
    return pattern[k] == '1' ? r : 1.0;
}

// Text heights of the two-of-five codes: cy full and hh half height.
void TextHeights(IBarCodePreview* canvas, LOGFONTA* font, INT upi, INT* cy, INT* hh)
{
    // The canvas reports the half height first and the full height second. Without one, heights
    // come from the font, whose lfHeight is turned from points into units in place: -12 at 600
    // units per inch gives lfHeight -100, cy 100 and hh 50. cy has to be taken before that
    // overwrite.
    if (canvas) {
        canvas->SetFont(font, upi);
        INT heights[2] = {0, 0};
        canvas->GetTextHeights(heights);
        *hh = heights[0];
        *cy = heights[1];
    } else {
        *cy = -PointsToUnits(font->lfHeight, upi);
        *hh = *cy / 2;
        font->lfHeight = PointsToUnits(font->lfHeight, upi);
    }
}

// Raises the height so that the bars (height less `bands`) reach the minimum
// bar height and 15 % of the width; returns the height in units.
INT FitHeight(double* heightMm, INT upi, INT Wu, INT bands, double minBarMm)
{
    const INT hb = std::max(U(*heightMm, upi) - bands, 0);
    // With 254 units per inch, a width of 1000, a height of 10 mm and bands of 20, the bars get 80
    // units, only 8 % of the width. The total becomes 150 + 20 = 170 units, and the caller's
    // height is raised to 17 mm.
    if ((Wu > 0 && static_cast<double>(hb) / Wu < 0.15) || hb * 25.4 / upi < minBarMm) {
        const double total = std::max(static_cast<double>(U(minBarMm, upi) + bands), 0.15 * Wu + bands);
        *heightMm = total * 25.4 / upi;
        return ToInt(total);
    }
    return U(*heightMm, upi);
}

// The modules of a run of elements, less a trailing light one, which lies in
// the right quiet zone; summed in the elements' order.
struct BodySum {
    double sum = 0;
    double last = 0;
    // Starts true so that an empty run gives 0.
    bool lastBar = true;
    void operator()(double modules, bool bar)
    {
        sum += modules;
        last = modules;
        lastBar = bar;
    }
    double Body() const { return lastBar ? sum : sum - last; }
};

// Lays elements from x (mm) as they come; dark ones become bars from top to
// bottom.
struct ElementLayer {
    WorkLists& lists;
    IBarCodePreview* canvas;
    // A reference to the caller's position, so that the text callbacks of LayInterleaved see how
    // far the symbol has got.
    double& x;
    double X;
    INT top, bottom, upi;
    double bwr;
    void operator()(double modules, bool bar)
    {
        const double x0 = x;
        x += modules * X;
        if (!bar) return;
        // Both edges are converted from the running position instead of adding up rounded widths,
        // so truncation never accumulates along the symbol.
        RECT r{U(x0, upi), top, U(x, upi), bottom};
        ReduceBarWidth(x0, x, upi, bwr, &r);
        lists.AddBar(r, canvas);
    }
};

// The interleaved symbol from x: the start, each pair of digits (the first
// in the bars, the second in the spaces), the stop. afterPair(i) places the
// text of the pair at i once its elements are laid (x is then its end).
template <class AfterPair>
void LayInterleaved(WorkLists& lists, IBarCodePreview* canvas, const std::string& digits, double r, double& x, double X,
                    INT top, INT bottom, INT upi, double bwr, AfterPair&& afterPair)
{
    ElementLayer lay{lists, canvas, x, X, top, bottom, upi, bwr};
    lay(1, true), lay(1, false), lay(1, true), lay(1, false);
    // Pairs only: a last odd digit would be left out, so callers pass an even count. The condition
    // is written as i + 1 because size() - 1 would wrap around on an empty string.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* a = kTwoOfFiveDigits[digits[i] - '0'];
        const char* b = kTwoOfFiveDigits[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) lay(Wide(a, k, r), true), lay(Wide(b, k, r), false);
        afterPair(i);
    }
    // Start and stop together take 6 + r modules and each digit 2r + 3. The width formulas of both
    // callers rely on these counts and must change with them.
    lay(r, true), lay(1, false), lay(1, true);
}

// Elements of the non-interleaved forms (quiet zones excluded), handed to
// add(modules, dark) in order.
template <class Add>
void FamilyElements(INT variant, const std::string& digits, double r, double g, Add&& add)
{
    // The inverted form swaps dark and light and adds a one-module bar at each end; without those
    // bars its light outer elements would merge into the quiet zones.
    const bool inverted = variant == 2;
    const bool dark = !inverted; // the colour of what Industrial prints as bars
    if (inverted) add(1, true);
    if (variant == 1) {
        add(1, true), add(1, false), add(1, true), add(g, false);
    } else {
        add(r, dark), add(1, !dark), add(r, dark), add(1, !dark), add(1, dark), add(g, !dark);
    }
    for (char c : digits) {
        const char* p = kTwoOfFiveDigits[c - '0'];
        // Only the elements of colour `dark` carry the digit. Those between them are one module
        // wide, and the fifth is the gap g to the next character.
        for (int k = 0; k < 5; ++k) {
            add(Wide(p, k, r), dark);
            add(k < 4 ? 1.0 : g, !dark);
        }
    }
    if (variant == 1) {
        add(r, true), add(1, false), add(1, true);
    } else {
        add(r, dark), add(1, !dark), add(1, dark), add(1, !dark), add(r, dark);
        if (inverted) add(1, true);
    }
}

// Here bars and spaces both carry the digit: elements 0, 2 and 4 are bars, 1 and 3 spaces, and a
// one-module space parts the characters. Variant 1 differs from the others only in its start and
// stop.
template <class Add>
void FiveElementElements(INT variant, const std::string& digits, double r, Add&& add)
{
    const bool matrix = variant != 1;
    if (matrix)
        add(2 * r, true), add(1, false), add(1, true), add(1, false), add(1, true), add(1, false);
    else
        add(1, true), add(1, false), add(1, true), add(1, false);
    for (char c : digits) {
        const char* p = kTwoOfFiveDigits[c - '0'];
        for (int k = 0; k < 5; ++k) add(Wide(p, k, r), k % 2 == 0);
        add(1, false);
    }
    if (matrix)
        add(2 * r, true), add(1, false), add(1, true), add(1, false), add(1, true);
    else
        add(r, true), add(1, false), add(1, true);
}

// Human-readable digits spread over the symbol (non-interleaved forms).
void PlaceDigits(WorkLists& lists, IBarCodePreview* canvas, const std::string& digits, INT Wu, INT qz, INT hh, INT y,
                 INT previewY, BOOL readable)
{
    const long long n = static_cast<long long>(digits.size());
    // Empty data has no pitch, and the division below would fail.
    if (n == 0) return;
    const long long inner = static_cast<long long>(Wu) - 2LL * qz;
    const long long pitch = inner / n;
    for (long long i = 0; i < n; ++i) {
        // Digits normally share the width between the quiet zones: for Wu 1000, qz 100 and 4
        // digits they start at 100, 300, 500 and 700. When that pitch is no more than the half
        // text height, they spread over the whole width, quiet zones included. The products are
        // formed in 64 bits, as width times index can exceed 32.
        const INT x = static_cast<INT>(pitch <= hh ? static_cast<long long>(Wu) * i / n : qz + inner * i / n);
        lists.AddChar(digits[static_cast<size_t>(i)], x, y);
        if (canvas && readable) {
            const char s[2] = {digits[static_cast<size_t>(i)], 0};
            canvas->DrawText(x, previewY, s);
        }
    }
}

struct TwoOfFiveSize {
    double X;
    INT R;
    double r;
    INT steps;
};

} // namespace

// The digits are handed over from right to left, so index 0 is the one that will stand beside the
// check digit. Other characters count as 0, matching Digits.
INT TwoOfFiveCheckDigit(std::string_view digits, INT weight)
{
    return WeightedMod10CheckDigit(digits.size(), weight,
                                   [&](size_t i) { return DigitOf(digits[digits.size() - 1 - i]); });
}

namespace {

// The module width is settled from the requested ratio and gap; these are then rounded to the
// printer grid and the width is computed anew. The realised width can therefore differ from the
// wanted one.
BarCodeResult* GenerateNonInterleaved(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                                      std::string* densityText, bool family, INT variant, float ratio,
                                      std::string_view data, float gapIn, INT quietZone, INT checkWeight, double bwr,
                                      BOOL readable, LOGFONTA* font, BOOL corners, BOOL printerGrid)
{
    // Stands in for a missing font, since the text heights are read from and written to one either
    // way.
    LOGFONTA localFont{};
    if (!font) font = &localFont;
    if (family && variant != 1 && variant != 2) variant = 0;
    if (!family && variant != 1) variant = 0;

    std::string digits = Digits(data);
    // Appended before anything is measured, so the check digit counts toward the width.
    if (checkWeight > 0) digits.push_back(static_cast<char>('0' + TwoOfFiveCheckDigit(digits, checkWeight)));

    const double rmin = family ? 2.0 : 2.25;
    double r = std::clamp(static_cast<double>(ratio), rmin, 3.0);
    double g = std::max(static_cast<double>(gapIn), 0.0);
    // The elements are generated twice or three times (for the width, then
    // for the bars) rather than kept.
    auto elements = [&](double rr, double gg, auto&& add) {
        // One generator serves both measuring and drawing, so the computed width cannot drift from
        // the bars laid.
        if (family)
            FamilyElements(variant, digits, rr, gg, add);
        else
            FiveElementElements(variant, digits, rr, add);
    };
    auto bodyModules = [&](double rr, double gg) {
        BodySum sum;
        elements(rr, gg, sum);
        return sum.Body();
    };
    const double body0 = bodyModules(r, g);
    // The quiet zone starts at 10 modules or more and grows until it covers 6.35 mm, which in turn
    // narrows the module. For 50 mm, a body of 80 modules and no grid, q goes 10, 13, 14 while X
    // goes 0.5, 0.472, 0.463 mm.
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZone, 10), printerGrid != 0, [&](INT q) { return 2.0 * q + body0; });
    const double X = fit.X;
    const INT d = fit.steps;
    if (printerGrid && d > 0) {
        // Makes a wide element a whole number of printer steps: with d = 3 a ratio of 2.5 becomes
        // 8/3.
        r = std::floor(d * r + 0.5) / d;
        // Rounding can fall below the minimum here: with d = 5, 2.25 becomes 2.2, and this line
        // lifts it to 12/5 = 2.4.
        if (!family && r < 2.25) r = std::ceil(d * 2.25 + 0.5) / d;
        r = std::clamp(r, rmin, 3.0);
    }
    if (family) {
        if (X > 0.25) {
            g = std::min(g, 3.0);
            // For modules over 0.25 mm the gap is held to 3 modules and 1.34 mm before grid
            // rounding: at X = 0.5 a gap of 3 becomes 2.68.
            if (g * X > 1.34) g = 1.34 / X;
        }
        if (printerGrid && d > 0) g = std::floor(d * g + 0.5) / d;
        // A requested gap of 0 ends up as one module, so neighbouring characters never touch.
        g = std::clamp(g, 1.0, 5.0);
    }
    *widthMm = (2.0 * fit.q + bodyModules(r, g)) * X;
    const INT Wu = U(*widthMm, upi);
    GetDensityText(densityText, static_cast<float>(X));

    INT cy = 0, hh = 0;
    TextHeights(canvas, font, upi, &cy, &hh);
    // The text band is one text line plus a module of clearance, and vanishes when no text is
    // wanted.
    const INT B = readable ? cy + U(X, upi) : 0;
    // Needs the final width for the 15 % rule and may raise *heightMm, which the text position
    // below reads again.
    const INT Hu = FitHeight(heightMm, upi, Wu, B, 6.35);

    WorkLists lists;
    if (canvas) {
        canvas->FitToCanvas(Wu, Hu);
        // The white background goes first; drawn later it would cover the corner boxes and bars.
        canvas->DrawBar(0, 0, Wu, Hu, 0xFFFFFF);
    }
    if (corners) AddCornerBoxes(lists, canvas, Wu, Hu, U(2, upi));
    double x = fit.q * X;
    elements(r, g, ElementLayer{lists, canvas, x, X, 0, Hu - B, upi, bwr});
    // The digits go into the lists even when no text is wanted; MakeResult then leaves them out.
    PlaceDigits(lists, canvas, digits, Wu, U(fit.q * X, upi), hh, U(*heightMm + 2 * X, upi) - B, Hu - B, readable);
    return MakeResult(lists, corners, readable != 0, font, RECT{0, 0, Wu, Hu});
}

} // namespace

BarCodeResult* Generate2of5Family(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                                  std::string* densityText, INT variant, float ratio, std::string_view data, float gap,
                                  INT quietZone, INT checkWeight, double bwr, BOOL readable, LOGFONTA* font,
                                  BOOL corners, BOOL printerGrid)
{
    return GenerateNonInterleaved(canvas, widthMm, heightMm, upi, densityText, true, variant, ratio, data, gap,
                                  quietZone, checkWeight, bwr, readable, font, corners, printerGrid);
}

BarCodeResult* Generate2of5FiveElement(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                                       std::string* densityText, INT variant, float ratio, std::string_view data,
                                       INT quietZone, INT checkWeight, double bwr, BOOL readable, LOGFONTA* font,
                                       BOOL corners, BOOL printerGrid)
{
    // The gap of 1.0 only fills the parameter: FiveElementElements has a fixed one-module
    // separator and takes no gap.
    return GenerateNonInterleaved(canvas, widthMm, heightMm, upi, densityText, false, variant, ratio, data, 1.0f,
                                  quietZone, checkWeight, bwr, readable, font, corners, printerGrid);
}

BarCodeResult* GenerateInterleaved2of5(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                                       std::string* densityText, float ratio, std::string_view data, INT quietZone,
                                       INT checkWeight, double bwr, BOOL readable, LOGFONTA* font, BOOL corners,
                                       BOOL printerGrid)
{
    LOGFONTA localFont{};
    if (!font) font = &localFont;
    std::string digits = Digits(data);
    const bool check = checkWeight > 0;
    // The total including the check digit has to be even. With a check digit "1234" becomes
    // "01234" plus one digit, while "123" stays as it is. The zero goes in before the check digit
    // is computed.
    if ((digits.size() + (check ? 1 : 0)) % 2 == 1) digits.insert(0, 1, '0');
    if (check) digits.push_back(static_cast<char>('0' + TwoOfFiveCheckDigit(digits, checkWeight)));

    double r = std::clamp(static_cast<double>(ratio), 2.0, 3.0);
    const double n = static_cast<double>(digits.size());
    // Mirrors LayInterleaved: 6 narrow modules and one wide bar for start and stop, two wide and
    // three narrow elements per digit. Two digits at ratio 2.5 make 6 + 10 + 6 + 2.5 = 24.5
    // modules.
    auto body = [&](double rr) { return 6 + 2 * n * rr + 3 * n + rr; };
    const double body0 = body(r);
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZone, 10), printerGrid != 0, [&](INT q) { return 2.0 * q + body0; });
    const double X = fit.X;
    // Modules under 0.5 mm need a ratio of at least 2.25, larger ones may go down to 2.0.
    if (X < 0.5 && r < 2.25) r = 2.25;
    if (printerGrid && fit.steps > 0) {
        const INT d = fit.steps;
        r = std::clamp(std::floor(d * r + 0.5) / d, 2.0, 3.0);
        // Grid rounding can undo that minimum: with d = 5, 2.25 turns into 2.2, and this picks
        // 13/5 = 2.6 instead.
        if (X < 0.5 && r < 2.25) r = std::floor(d * 2.6 + 0.5) / d;
    }
    *widthMm = (2.0 * fit.q + body(r)) * X;
    const INT Wu = U(*widthMm, upi);
    GetDensityText(densityText, static_cast<float>(X));

    INT cy = 0, hh = 0;
    TextHeights(canvas, font, upi, &cy, &hh);
    const INT B = readable ? cy + U(X, upi) : 0;
    // Twice the band, as one digit of each pair is printed above the bars and the other below.
    const INT Hu = FitHeight(heightMm, upi, Wu, 2 * B, 6.5);

    WorkLists lists;
    if (canvas) {
        canvas->FitToCanvas(Wu, Hu);
        canvas->DrawBar(0, 0, Wu, Hu, 0xFFFFFF);
    }
    if (corners) AddCornerBoxes(lists, canvas, Wu, Hu, U(2, upi));

    const INT top = readable ? B : 0;
    const INT bottom = readable ? Hu - B : Hu;
    double x = fit.q * X;
    const INT below = U(*heightMm + 2 * X, upi) - B;
    const INT above = U(X, upi);
    // Runs after a pair is laid, so x is its right end and the text is placed by stepping back
    // from there. Both digits share one x: the first, held by the bars, stands above, and the
    // second, held by the spaces, below. The lists receive the lower digit first, so their order
    // is not reading order.
    LayInterleaved(lists, canvas, digits, r, x, X, top, bottom, upi, bwr, [&](size_t i) {
        const INT o = (U(10 * X, upi) - hh) / 2;
        const INT xt = U(x, upi) + o - U(13 * X, upi);
        lists.AddChar(digits[i + 1], xt, below);
        lists.AddChar(digits[i], xt, above);
        if (canvas && readable) {
            const INT px = U(x, upi) + o - U(11 * X, upi);
            const char s2[2] = {digits[i + 1], 0}, s1[2] = {digits[i], 0};
            canvas->DrawText(px, Hu - B, s2);
            canvas->DrawText(px, 0, s1);
        }
    });
    return MakeResult(lists, corners, readable != 0, font, RECT{0, 0, Wu, Hu});
}

// The size follows from the step alone: *widthMm and *heightMm are outputs here and their incoming
// values are not read. The text band is always present.
BarCodeResult* GenerateITF(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi, INT length,
                           std::string* densityText, std::string_view data, INT quietZone, float ratio, double bwr,
                           BOOL fullFrame, BOOL checkDigit, LOGFONTA* font, BOOL corners, INT sizeStep,
                           double heightFactor)
{
    LOGFONTA localFont{};
    if (!font) font = &localFont;
    // Only the three fixed lengths exist; anything else is taken as ITF-14.
    if (length != 6 && length != 16) length = 14;
    const size_t L = static_cast<size_t>(length);

    double r = std::clamp(static_cast<double>(ratio), 2.25, 3.0);
    std::string s(data);
    if (s.size() < L - 1) s.insert(0, L - 1 - s.size(), '0');
    if (!checkDigit && s.size() < L) s.insert(0, 1, '0');
    // Exactly `length` digits result, an even count. For 14 with a check digit, "12345" gets 8
    // leading zeros and then the computed digit; longer data keeps its first 13 characters, so a
    // 14th is replaced by the computed one.
    std::string digits = Digits(std::string_view(s).substr(0, checkDigit ? L - 1 : L));
    if (checkDigit) digits.push_back(static_cast<char>('0' + TwoOfFiveCheckDigit(digits, 3)));

    const INT R = std::max(quietZone, 11);
    const ItfStep& step = GetItfStep(std::max(sizeStep, 0));
    const double X = step.moduleMm;
    GetDensityText(densityText, static_cast<float>(X));
    // Scale against a module of 1.016 mm, where the bars are 32 mm high; X = 0.508 halves that to
    // 16 mm.
    const double M = X / 1.016;
    double H = 32 * M;
    if (heightFactor != 1.0) H = heightFactor * 32 * M;
    const INT d = static_cast<INT>(step.dots);
    // Free steps have 0 dots and keep the ratio as clamped; the others round it to whole dots
    // without falling below 2.25.
    if (d > 0) {
        r = std::floor(d * r + 0.5) / d;
        if (r < 2.25) r = std::ceil(d * 2.25 + 0.5) / d;
        r = std::clamp(r, 2.25, 3.0);
    }
    // The element count of LayInterleaved plus both quiet zones. For 14 digits, r = 2.5 and R = 11
    // this is 22 + 112 + 8.5 = 142.5 modules, or 144.78 mm at X = 1.016.
    double W = (2.0 * R + (2 * r + 3) * length + 6 + r) * X;
    if (fullFrame) W += 9.6 * M;
    H += fullFrame ? 9.6 * M : 4 * X;
    // Thickness of one bearer bar. The additions to W and H above are twice this value, so the
    // three expressions have to change together.
    const double t = fullFrame ? 4.8 * M : 2 * X;

    INT cy = 0, hh = 0;
    if (canvas) {
        // The text size follows the module width and replaces whatever height the caller's font
        // had.
        font->lfHeight = -canvas->PointsToDevice(U(X * 5.72, upi), upi);
        canvas->SetFont(font, upi);
        INT heights[2] = {0, 0};
        canvas->GetTextHeights(heights);
        hh = heights[0];
        cy = heights[1];
    } else {
        font->lfHeight = -U(X * 5.72 * 1.2, upi);
        cy = std::abs(font->lfHeight);
        hh = cy / 2;
    }
    const INT B = cy + U(X, upi);
    // The band is known only once the text is measured, so the height is completed here, before it
    // is returned or converted to units.
    H += B * 25.4 / upi;
    *widthMm = W;
    *heightMm = H;
    const INT Wu = U(W, upi);
    const INT Hu = U(H, upi);

    WorkLists lists;
    if (canvas) {
        canvas->FitToCanvas(Wu, Hu);
        canvas->DrawBar(0, 0, Wu, Hu, 0xFFFFFF);
    }
    if (corners) AddCornerBoxes(lists, canvas, Wu, Hu, U(2, upi));
    const INT ut = U(t, upi);
    const INT bearerBottom = U(H - t, upi) - B;
    lists.AddBar(RECT{0, 0, Wu, ut}, canvas);
    lists.AddBar(RECT{0, bearerBottom, Wu, Hu - B}, canvas);
    if (fullFrame) {
        // The side bars span only the space between the two bearers, so the four frame bars do not
        // overlap.
        lists.AddBar(RECT{0, ut, ut, bearerBottom}, canvas);
        lists.AddBar(RECT{Wu - ut, ut, Wu, bearerBottom}, canvas);
    }

    const INT top = ut;
    // Truncated apart from bearerBottom, so the bars may run one unit into the lower bearer.
    const INT bottom = Hu - ut - B;
    // With a full frame the quiet zone begins at the inner edge of the left side bar.
    double x = R * X + (fullFrame ? t : 0);
    const INT textY = U(H + 2 * X, upi) - B;
    // Both digits stand below the symbol, in cells 8 modules wide counted back from the end of the
    // pair: the first from 17 modules back, the second from 9. The canvas text is also shifted by
    // o to centre it in its cell.
    LayInterleaved(lists, canvas, digits, r, x, X, top, bottom, upi, bwr, [&](size_t i) {
        const INT xe = U(x, upi);
        lists.AddChar(digits[i + 1], xe - U(9 * X, upi), textY);
        lists.AddChar(digits[i], xe - U(17 * X, upi), textY);
        if (canvas) {
            const INT o = (U(8 * X, upi) - hh) / 2;
            const char s2[2] = {digits[i + 1], 0}, s1[2] = {digits[i], 0};
            canvas->DrawText(xe - U(9 * X, upi) + o, Hu - B, s2);
            canvas->DrawText(xe - U(17 * X, upi) + o, Hu - B, s1);
        }
    });
    return MakeResult(lists, corners, true, font, RECT{0, 0, Wu, Hu});
}
