// EAN-13 (with ISBN and ISSN), EAN-8, UPC-A, UPC-E and their add-ons.
#include <algorithm>
#include <cstring>

#include "internal.h"

using namespace bcengine;

namespace {

// The three sets are tied together: C is A with 0 and 1 exchanged, and B is C read backwards. Rows
// of A and B start with a space and end with a bar, rows of C do the opposite, so digits next to
// each other or to a guard do not run into one bar.
const char* const kEanSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kEanSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                  "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kEanSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                  "1001110", "1010000", "1000100", "1001000", "1110100"};
// The first of the thirteen digits has no bars of its own; it is carried by the choice of A or B
// for the six left digits. Row 0 is all A, and the first letter is A in all ten rows.
const char* const kLeadingParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                        "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Chosen by the weighted sum in AddOnParity, so these letters act as the five-digit add-on's check
// digit.
const char* const kAddOn5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                       "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};
// Chosen by the two-digit value modulo 4.
const char* const kAddOn2Parity[4] = {"AA", "AB", "BA", "BB"};
// Indexed by the check digit, which UPC-E shows through this choice of sets alone. These are the
// rows for a leading 0.
const char* const kUpceParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
const char kGuard[] = "101";
const char kCentreGuard[] = "01010";
const char kAddOnStart[] = "1011";
const char kAddOnSeparator[] = "01";
// Starts with a space because the set A or B digit before it ends with a bar.
const char kUpceRightGuard[] = "010101";

// Any letter other than B selects set A. The digit is used as an index unchecked and must be 0 to
// 9.
const char* SetPattern(char set, int digit)
{
    return set == 'B' ? kEanSetB[digit] : kEanSetA[digit];
}

// The set letters of an add-on's 5 (five) or 2 digits, non-digits as 0: the
// same for the EAN and the UPC add-ons.
const char* AddOnParity(std::string_view digits, bool five)
{
    auto a = [&](size_t i) { return DigitOf(digits[i]); };
    // For 52495 the sum is 3 * (5 + 4 + 5) + 9 * (2 + 9) = 141, so row 1, BABAA, applies. The
    // callers pad the text first, because five places are read here without a length check.
    if (five) return kAddOn5Parity[(3 * (a(0) + a(2) + a(4)) + 9 * (a(1) + a(3))) % 10];
    // For 34 the remainder is 2, which gives BA.
    return kAddOn2Parity[(10 * a(0) + a(1)) % 4];
}

// The text height of a font set from a module width: minus the height in
// output units, or, on the canvas, minus its device size.
void SetModuleFont(IBarCodePreview* canvas, LOGFONTA* font, double X, double modules, double factor,
                   double canvasFactor, INT upi)
{
    if (canvas) {
        // The negative sign makes LOGFONT take the value as the height of the characters rather
        // than of the whole cell. The font is set on the canvas at once, so later DrawText calls
        // use it.
        font->lfHeight = -canvas->PointsToDevice(U(X * modules * canvasFactor, upi), upi);
        canvas->SetFont(font, upi);
    } else {
        // With a 0.33 mm module, 8.33 modules and a factor of 1.2 the text is 3.3 mm high, about
        // 78 units at 600 per inch.
        font->lfHeight = -U(X * modules * factor, upi);
    }
}

void DrawChar(IBarCodePreview* canvas, char c, INT x, INT y)
{
    if (!canvas) return;
    const char s[2] = {c, 0};
    canvas->DrawText(x, y, s);
}

// Digits of an add-on: the first n characters, right-aligned in `count`
// places (EAN), non-digits as 0.
std::string RightAligned(std::string_view addOn, size_t count)
{
    // Short text gains zeros on the left and long text loses its end: for five places "123"
    // becomes "00123" and "1234567" becomes "12345". The result has exactly count characters,
    // which AddOnParity relies on.
    const size_t n = std::min(addOn.size(), count);
    std::string d(count - n, '0');
    for (size_t i = 0; i < n; ++i) d.push_back(IsDigit(addOn[i]) ? addOn[i] : '0');
    return d;
}

// EAN add-on of 2 or 5 digits behind the main symbol, x0 its width in mm.
void AppendEanAddOn(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, bool five, double x0,
                    double boxHeight, double bottomBase, INT upi, double bwr, double M, double X, double E, INT H,
                    BOOL quietZoneIndicator)
{
    const std::string d = RightAligned(addOn, five ? 5 : 2);
    // Clears the add-on's own area. The 59 and 30 modules must agree with what the EAN generators
    // add to the width, or the add-on would not fit the area reserved for it.
    if (canvas) canvas->DrawBar(U(x0, upi), H, U(x0 + (five ? 59 : 30) * X, upi), U(boxHeight, upi) + H, 0xFFFFFF);
    const INT top = U(bottomBase - 0.823 * boxHeight, upi) + H;
    // E moves just the bottom edge, so a larger height factor lengthens the add-on bars downwards
    // while their top and the digits above them stay in place.
    const INT bottom = U(bottomBase + E * M, upi) + H;
    // Two modules of space, then the four of the start pattern, put the first digit at module 6.
    double x = x0 + 2 * X;
    LayModules(lists, canvas, kAddOnStart, x, X, top, bottom, upi, bwr);
    const char* row = AddOnParity(d, five);
    const int count = five ? 5 : 2;
    for (int i = 0; i < count; ++i) {
        // A digit's 7 modules and a separator's 2 make a step of 9. The position is worked out
        // afresh for each digit, so x does not carry over from the one before.
        x = x0 + (6 + 9 * i) * X;
        LayModules(lists, canvas, SetPattern(row[i], DigitOf(d[static_cast<size_t>(i)])), x, X, top, bottom, upi, bwr);
        const INT cx = U(x0 + (7 + 9 * i) * X, upi);
        lists.AddChar(d[static_cast<size_t>(i)], cx, H);
        DrawChar(canvas, d[static_cast<size_t>(i)], cx, H - U(X, upi));
        if (i + 1 < count) {
            const double sx = x0 + (14 + 9 * i) * X;
            // The separator's bar: digit i ends at module 13 + 9 * i, one space follows and the
            // bar stands at 14 + 9 * i, just ahead of the next digit at 15 + 9 * i. Its right edge
            // is the left one plus a converted module, which keeps all separators equally wide
            // before reduction.
            RECT bar{U(sx, upi), top, U(sx, upi) + U(X, upi), bottom};
            ReduceBarWidth(sx, sx + X, upi, bwr, &bar);
            lists.AddBar(bar, canvas);
        }
    }
    if (quietZoneIndicator) {
        const INT qx = U(x0 + (five ? 53 : 24) * X, upi);
        lists.AddChar('>', qx, H);
        DrawChar(canvas, '>', qx, H);
    }
}

// Has the same signature as GenerateEANAddOn2, so the generators can pick one of the two in a
// single conditional call.
void GenerateEANAddOn5(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, double x0, double boxHeight,
                       double bottomBase, INT upi, double bwr, double M, double X, double E, INT H,
                       BOOL quietZoneIndicator)
{
    AppendEanAddOn(lists, canvas, addOn, true, x0, boxHeight, bottomBase, upi, bwr, M, X, E, H, quietZoneIndicator);
}

void GenerateEANAddOn2(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, double x0, double boxHeight,
                       double bottomBase, INT upi, double bwr, double M, double X, double E, INT H,
                       BOOL quietZoneIndicator)
{
    AppendEanAddOn(lists, canvas, addOn, false, x0, boxHeight, bottomBase, upi, bwr, M, X, E, H, quietZoneIndicator);
}

// Adds zeros on the left but does not shorten, so longer data passes through whole and the callers
// read just the leading places they need.
std::string PadLeft(std::string_view data, size_t minimum)
{
    std::string s(data);
    if (s.size() < minimum) s.insert(0, minimum - s.size(), '0');
    return s;
}

// A negative step may be derived from the requested size. That reads *widthMm and *heightMm, so it
// has to happen before a generator overwrites them with the actual size.
const MagnificationStep& StepFor(INT sizeStep, double* widthMm, double* heightMm, bool fromSizeWhenNegative)
{
    if (sizeStep < 0) sizeStep = fromSizeWhenNegative ? MagnificationStepFromSize(*widthMm, *heightMm) : 0;
    return GetMagnificationStep(sizeStep);
}

} // namespace

// Encodes the first twelve characters and computes the thirteenth digit itself, ignoring one
// supplied in the data. Shorter data is padded with zeros on the left. Header text moves the whole
// symbol down by H.
BarCodeResult* GenerateEAN13(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                             std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                             double bwr, LOGFONTA* font, BOOL corners, double heightFactor, BOOL quietZoneIndicator,
                             std::string_view headerText)
{
    WorkLists lists;
    LOGFONTA localFont{};
    if (!font) font = &localFont;

    const std::string s = PadLeft(data, 12);
    EanDigitRegister reg{};
    // Slot 12 takes the first digit and slot 1 the last data digit, the order the check digit and
    // the drawing loops below depend on.
    for (int i = 0; i < 12; ++i) reg.digits[12 - i] = DigitOf(s[static_cast<size_t>(i)]);
    ComputeEan13CheckDigit(reg);

    const MagnificationStep& step = StepFor(sizeStep, widthMm, heightMm, true);
    const double M = step.factor, X = step.moduleMm;
    GetDensityText(densityText, static_cast<float>(X));

    SetModuleFont(canvas, font, X, 8.33333333333, 1.2, 1.0, upi);
    // Kept because the header borrows the same font record for its smaller text.
    const LONG mainHeight = font->lfHeight;
    INT H = 0;
    if (!headerText.empty()) {
        H = std::abs(mainHeight);
        if (canvas) H = PointsToUnits(H, upi);
    }
    // Extra bar height in millimetres before magnification: a factor of 1.5 adds 10.04, making the
    // symbol 36.30 mm high at M = 1.
    const double E = heightFactor == 1.0 ? 0.0 : (heightFactor - 1) * 20.0889;
    // Hb includes the header strip, whereas *heightMm is reported without it; the background
    // rectangle at the end adds H again for that reason.
    const INT Hb = U((26.26 + E) * M, upi) + H;
    const bool five = addOn.size() > 2;
    double widthOut = 37.29 * M;
    // Must match the area AppendEanAddOn clears: 59 modules for five digits, 30 for two.
    if (!addOn.empty()) widthOut += (five ? 59 : 30) * X;
    const INT W = U(widthOut, upi);
    *widthMm = widthOut;
    *heightMm = (26.26 + E) * M;

    if (canvas) {
        canvas->DrawBar(0, 0, U(37.29 * M, upi), Hb, 0xFFFFFF);
        canvas->FitToCanvas(W, Hb);
    }
    if (corners) AddCornerBoxes(lists, canvas, W, Hb, U(2, upi));

    const INT uX = U(X, upi);
    if (!headerText.empty()) {
        if (canvas) {
            font->lfHeight = -canvas->PointsToDevice(U(X * 6 * 1.1, upi), upi);
            canvas->SetFont(font, upi);
            canvas->DrawText(U(3.63 * M, upi), 1, std::string(headerText).c_str());
        } else {
            font->lfHeight = -U(X * 6 * 1.2, upi);
        }
        // The result places header characters at a fixed pitch of 0.72 of the font height, so a
        // height of -56 gives 40 units. Spaces are left out of the text but still take up a cell.
        const INT pitch = std::abs(static_cast<INT>(0.72 * font->lfHeight));
        for (size_t i = 0; i < headerText.size(); ++i)
            if (headerText[i] != ' ')
                lists.AddChar(headerText[i], U(3.63 * M, upi) + ToInt(static_cast<long long>(i) * pitch), uX + 1);
        // Brings back the digits' font before any digit is drawn; the result also carries this one
        // and not the header's.
        font->lfHeight = mainHeight;
        if (canvas) canvas->SetFont(font, upi);
    }

    const INT T = U((23.18 + E) * M + X, upi) + H + 1;
    // The digit goes into the result at T and onto the canvas one module higher.
    auto addDigit = [&](int slot, INT x) {
        const char c = static_cast<char>('0' + reg.digits[slot]);
        lists.AddChar(c, x, T);
        DrawChar(canvas, c, x, T - uX);
    };
    // The leading digit stands left of the bars and appears there as text alone.
    addDigit(12, 0);

    const INT Y0 = uX + H;
    // The guards reach 1.65 mm further down than the digit bars at M = 1, five modules of 0.33 mm,
    // and the digits are printed between them.
    const INT Yg = U(X + (24.5 + E) * M, upi) + H;
    const INT Yd = U(X + (22.85 + E) * M, upi) + H;
    // Eleven modules of 0.33 mm at M = 1, the left quiet zone in which the leading digit stands.
    double x = 3.63 * M;
    LayModules(lists, canvas, kGuard, x, X, Y0, Yg, upi, bwr);
    const char* parity = kLeadingParity[reg.digits[12]];
    // Slot 11 is the second digit and takes the first parity letter, slot 6 takes the sixth.
    for (int slot = 11; slot >= 6; --slot) {
        LayModules(lists, canvas, SetPattern(parity[11 - slot], reg.digits[slot]), x, X, Y0, Yd, upi, bwr);
        // LayModules has already moved x past the digit, so going back six modules puts the text
        // one module inside its bars.
        addDigit(slot, U(x - 6 * X, upi));
    }
    // Set from the nominal size instead of carrying on from x: 11 quiet modules, 3 of guard and 42
    // of digits make 56, which is 18.48 mm at 0.33.
    x = 18.48 * M;
    LayModules(lists, canvas, kCentreGuard, x, X, Y0, Yg, upi, bwr);
    // The right half uses set C throughout and ends with slot 0, so the check digit must have been
    // computed by now.
    for (int slot = 5; slot >= 0; --slot) {
        LayModules(lists, canvas, kEanSetC[reg.digits[slot]], x, X, Y0, Yd, upi, bwr);
        addDigit(slot, U(x - 7 * X, upi));
    }
    LayModules(lists, canvas, kGuard, x, X, Y0, Yg, upi, bwr);

    if (!addOn.empty()) {
        (five ? GenerateEANAddOn5 : GenerateEANAddOn2)(lists, canvas, addOn, 37.29 * M, 26.26 * M, 24.5 * M + X, upi,
                                                       bwr, M, X, E, H, quietZoneIndicator);
    } else if (quietZoneIndicator) {
        // Six modules in from the right edge, and used without an add-on alone, because an add-on
        // sets its own mark at its end.
        lists.AddChar('>', U(37.29 * M - 6 * X, upi), T);
        DrawChar(canvas, '>', U(37.29 * M - 6 * X, upi), T - uX);
    }
    return MakeResult(lists, corners, true, font, RECT{0, 0, U(*widthMm, upi), U(*heightMm, upi) + H});
}

// Works like GenerateEAN13 on a shorter register, without a header and without a digit hidden in
// the parity.
BarCodeResult* GenerateEAN8(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double bwr, LOGFONTA* font, BOOL corners, double heightFactor, BOOL quietZoneIndicator)
{
    WorkLists lists;
    LOGFONTA localFont{};
    if (!font) font = &localFont;

    std::string s(data);
    // Short data gets a placeholder in the check digit's place before it is padded, so the data
    // digits keep their positions: "123" becomes "00001230". The placeholder is then overwritten.
    if (s.size() < 8) s = PadLeft(s + "0", 8);
    EanDigitRegister reg{};
    // Fills slots 12 down to 5; slot 5 receives the eighth character, which the computed check
    // digit replaces.
    for (int i = 0; i < 8; ++i) reg.digits[12 - i] = DigitOf(s[static_cast<size_t>(i)]);
    ComputeEan8CheckDigit(reg);

    const MagnificationStep& step = StepFor(sizeStep, widthMm, heightMm, true);
    const double M = step.factor, X = step.moduleMm;
    GetDensityText(densityText, static_cast<float>(X));
    SetModuleFont(canvas, font, X, 8.33333333333, 1.2, 1.0, upi);

    const double E = heightFactor == 1.0 ? 0.0 : (heightFactor - 1) * 18.23;
    const bool five = addOn.size() > 2;
    // 81 modules of 0.33 mm at M = 1; the start positions 2.31, 12.54 and 23.43 used below are
    // modules 7, 38 and 71.
    double widthOut = 26.73 * M;
    if (!addOn.empty()) widthOut += (five ? 59 : 30) * X;
    *widthMm = widthOut;
    *heightMm = (21.64 + E) * M;
    const INT W = U(widthOut, upi);
    const INT Hb = U(*heightMm, upi);
    if (canvas) {
        canvas->DrawBar(0, 0, U(26.73 * M, upi), Hb, 0xFFFFFF);
        canvas->FitToCanvas(W, Hb);
    }
    if (corners) AddCornerBoxes(lists, canvas, W, Hb, U(2, upi));

    const INT uX = U(X, upi);
    const INT T = U((18.56 + E) * M + X, upi) + 1;
    auto addDigit = [&](int slot, INT x) {
        const char c = static_cast<char>('0' + reg.digits[slot]);
        lists.AddChar(c, x, T);
        DrawChar(canvas, c, x, T - uX);
    };
    const INT Y0 = uX;
    const INT Yg = U(X + (19.88 + E) * M, upi);
    const INT Yd = U(X + (18.23 + E) * M, upi);
    double x = 2.31 * M;
    LayModules(lists, canvas, kGuard, x, X, Y0, Yg, upi, bwr);
    // All four left digits use set A, as there is no further digit for the parity to carry.
    for (int slot = 12; slot >= 9; --slot) {
        LayModules(lists, canvas, kEanSetA[reg.digits[slot]], x, X, Y0, Yd, upi, bwr);
        addDigit(slot, U(x - 6 * X, upi));
    }
    x = 12.54 * M;
    LayModules(lists, canvas, kCentreGuard, x, X, Y0, Yg, upi, bwr);
    // Ends at slot 5, where the check digit stands.
    for (int slot = 8; slot >= 5; --slot) {
        LayModules(lists, canvas, kEanSetC[reg.digits[slot]], x, X, Y0, Yd, upi, bwr);
        addDigit(slot, U(x - 7 * X, upi));
    }
    x = 23.43 * M;
    LayModules(lists, canvas, kGuard, x, X, Y0, Yg, upi, bwr);

    if (!addOn.empty()) {
        (five ? GenerateEANAddOn5 : GenerateEANAddOn2)(lists, canvas, addOn, 26.73 * M, 21.64 * M, 18.23 * M + X, upi,
                                                       bwr, M, X, E, 0, quietZoneIndicator);
    } else if (quietZoneIndicator) {
        // EAN-8 has no digit in front of the bars, so the left quiet zone gets a mark as well. It
        // starts one module outside the symbol's edge, hence the negative position.
        lists.AddChar('<', -uX, T);
        DrawChar(canvas, '<', -uX, T - uX);
        lists.AddChar('>', U(26.73 * M - 6 * X, upi), T);
        DrawChar(canvas, '>', U(26.73 * M - 6 * X, upi), T - uX);
    }
    return MakeResult(lists, corners, true, font, RECT{0, 0, W, Hb});
}

// UPC.
namespace {

// UPC add-on of 2 or 5 digits; widens *widthMm by its width.
void AppendUpcAddOn(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, bool five, double* widthMm,
                    double boxHeight, INT upi, const MagnificationStep& step, double bwr, double E,
                    BOOL quietZoneIndicator)
{
    const size_t count = five ? 5 : 2;
    // Pads short add-ons with zeros on the left; of longer ones just the first count characters
    // are used.
    const std::string s = PadLeft(addOn, count);
    const double M = step.factor, X = step.moduleMm;
    // The width so far is where the add-on begins, so BeginUpc must have set *widthMm before this
    // runs.
    const double x0 = *widthMm;
    if (canvas) canvas->DrawBar(U(x0, upi), 0, U(x0 + (five ? 52 : 25) * X, upi), U((26.26 + E) * M, upi), 0xFFFFFF);
    const INT top = U(22.85 * M - 0.765 * boxHeight, upi);
    const INT bottom = U((22.85 + E) * M + X, upi);
    double x = x0;
    LayModules(lists, canvas, kAddOnStart, x, X, top, bottom, upi, bwr);
    const char* row = AddOnParity(s, five);
    auto a = [&](size_t i) { return DigitOf(s[i]); };
    const INT charY = five ? U(-X, upi) - 1 : U(-X, upi);
    for (size_t i = 0; i < count; ++i) {
        // Anything but a digit is printed as 0, which agrees with the 0 that DigitOf supplies for
        // the bars.
        const char c = IsDigit(s[i]) ? s[i] : '0';
        const INT cx = five ? U(x, upi) : U(x + X / 2, upi);
        lists.AddChar(c, cx, 1);
        DrawChar(canvas, c, cx, charY);
        // Here x runs on through digits and separators. Start, five digits and four separators
        // take 4 + 35 + 8 = 47 modules, leaving 5 of the 52 free at the right; with two digits it
        // is 20 of 25.
        LayModules(lists, canvas, SetPattern(row[i], a(i)), x, X, top, bottom, upi, bwr);
        if (i + 1 < count) LayModules(lists, canvas, kAddOnSeparator, x, X, top, bottom, upi, bwr);
    }
    if (quietZoneIndicator) {
        const INT qx = U(x0 + (five ? 46.5 : 19.5) * X, upi);
        lists.AddChar('>', qx, 1);
        DrawChar(canvas, '>', qx, U(-X, upi) - 1);
    }
    *widthMm += (five ? 52 : 25) * X;
}

// Shares its signature with AppendUPCAddOn5 so that EndUpc can choose between them by the add-on's
// length.
void AppendUPCAddOn2(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, double* widthMm,
                     double boxHeight, INT upi, const MagnificationStep& step, double bwr, double E,
                     BOOL quietZoneIndicator)
{
    AppendUpcAddOn(lists, canvas, addOn, false, widthMm, boxHeight, upi, step, bwr, E, quietZoneIndicator);
}

void AppendUPCAddOn5(WorkLists& lists, IBarCodePreview* canvas, std::string_view addOn, double* widthMm,
                     double boxHeight, INT upi, const MagnificationStep& step, double bwr, double E,
                     BOOL quietZoneIndicator)
{
    AppendUpcAddOn(lists, canvas, addOn, true, widthMm, boxHeight, upi, step, bwr, E, quietZoneIndicator);
}

// Measurements shared by UPC-A and UPC-E. M is the magnification, X the module and E the extra
// height, the last two in millimetres; the integers are output units, with We covering the add-on
// too and T the line of the digits.
struct UpcFrame {
    double M, X, E;
    INT Hb, We, T, top, dataBottom, guardBottom;
};

// Does the work that comes before any bar: font, reported size, canvas area and corner boxes.
// *widthMm is set without the add-on, because AppendUpcAddOn starts from that value and widens it
// later.
UpcFrame BeginUpc(IBarCodePreview* canvas, WorkLists& lists, double* widthMm, double* heightMm, INT upi,
                  std::string* densityText, std::string_view addOn, const MagnificationStep& step, LOGFONTA* font,
                  BOOL corners, double heightFactor, double modulesWide)
{
    UpcFrame f{};
    f.M = step.factor;
    f.X = step.moduleMm;
    GetDensityText(densityText, static_cast<float>(f.X));
    SetModuleFont(canvas, font, f.X, 8.33333333333, 1.13, 1.0, upi);
    f.E = heightFactor == 1.0 ? 0.0 : (heightFactor - 1) * 20.0889;
    *widthMm = modulesWide * f.X;
    *heightMm = (26.26 + f.E) * f.M;
    f.Hb = U((26.26 + f.E) * f.M, upi);
    double extent = modulesWide * f.X;
    // Counts the add-on in advance, since the canvas is fitted and the corners are placed before
    // it is drawn. The 52 and 25 modules must agree with AppendUpcAddOn.
    if (!addOn.empty()) extent += (addOn.size() > 2 ? 52 : 25) * f.X;
    f.We = U(extent, upi);
    if (canvas) {
        canvas->DrawBar(0, 0, U(modulesWide * f.X, upi), f.Hb, 0xFFFFFF);
        canvas->FitToCanvas(f.We, f.Hb);
    }
    if (corners) AddCornerBoxes(lists, canvas, f.We, f.Hb, U(2, upi));
    f.T = U((23.18 + f.E) * f.M + f.X, upi) + 1;
    f.top = U(f.X, upi);
    f.dataBottom = U((22.85 + f.E) * f.M + f.X, upi);
    f.guardBottom = U((24.5 + f.E) * f.M + f.X, upi);
    return f;
}

// Out-of-range steps move to the nearest end of the table. A negative one means step 0 here and is
// not derived from the requested size as for EAN.
INT UpcStep(INT sizeStep)
{
    return std::clamp(sizeStep, 0, kMagnificationStepCount - 1);
}

// The add-on behind a UPC symbol, when there is one, and the result.
BarCodeResult* EndUpc(WorkLists& lists, IBarCodePreview* canvas, const UpcFrame& f, std::string_view addOn,
                      double* widthMm, INT upi, const MagnificationStep& step, double bwr, LOGFONTA* font, BOOL corners,
                      BOOL quietZoneIndicator)
{
    // Three or more characters select the five-digit form, the same test BeginUpc used when it
    // reserved the width.
    if (!addOn.empty())
        (addOn.size() > 2 ? AppendUPCAddOn5 : AppendUPCAddOn2)(lists, canvas, addOn, widthMm, 26.26 * f.M, upi, step,
                                                               bwr, f.E, quietZoneIndicator);
    return MakeResult(lists, corners, true, font, RECT{0, 0, f.We, f.Hb});
}

} // namespace

// The 113 modules are 9 of quiet zone, 3 of guard, 42 of digits, 5 of centre guard, 42 of digits,
// 3 of guard and 9 of quiet zone. A twelfth digit in the data is ignored, because the check digit
// is computed.
BarCodeResult* GenerateUPCA(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double bwr, LOGFONTA* font, BOOL corners, double heightFactor, BOOL quietZoneIndicator)
{
    WorkLists lists;
    LOGFONTA localFont{};
    if (!font) font = &localFont;
    const std::string s = PadLeft(data, 11);
    // Counted from 1 to match the digit positions; index 0 is not used.
    int d[12];
    for (int i = 1; i <= 11; ++i) d[i] = DigitOf(s[static_cast<size_t>(i - 1)]);
    // Hands the digits over from the right, so the last data digit gets weight 3. For 03600029145
    // the check digit is 2.
    const int c = WeightedMod10CheckDigit(11, 3, [&](size_t i) { return d[11 - i]; });

    const MagnificationStep& step = GetMagnificationStep(UpcStep(sizeStep));
    const UpcFrame f =
        BeginUpc(canvas, lists, widthMm, heightMm, upi, densityText, addOn, step, font, corners, heightFactor, 113);
    const double X = f.X;
    const INT previewY = U((23.18 + f.E) * f.M, upi) + 1;
    auto addChar = [&](int digit, INT x) {
        const char ch = static_cast<char>('0' + digit);
        lists.AddChar(ch, x, f.T);
        DrawChar(canvas, ch, x, previewY);
    };
    addChar(d[1], 0);
    addChar(c, U(107 * X, upi));

    double x = 9 * X;
    LayModules(lists, canvas, kGuard, x, X, f.top, f.guardBottom, upi, bwr);
    // The first digit's bars go down to the guards' depth because its text stands beside the
    // symbol and not below them. The check digit at the other end is treated alike.
    LayModules(lists, canvas, kEanSetA[d[1]], x, X, f.top, f.guardBottom, upi, bwr);
    for (int i = 2; i <= 6; ++i) {
        LayModules(lists, canvas, kEanSetA[d[i]], x, X, f.top, f.dataBottom, upi, bwr);
        addChar(d[i], U(x - 6 * X, upi));
    }
    // Unlike EAN-13, x simply runs on here, as all positions are whole modules counted from the
    // left quiet zone.
    LayModules(lists, canvas, kCentreGuard, x, X, f.top, f.guardBottom, upi, bwr);
    for (int i = 7; i <= 11; ++i) {
        LayModules(lists, canvas, kEanSetC[d[i]], x, X, f.top, f.dataBottom, upi, bwr);
        addChar(d[i], U(x - 7 * X, upi));
    }
    LayModules(lists, canvas, kEanSetC[c], x, X, f.top, f.guardBottom, upi, bwr);
    LayModules(lists, canvas, kGuard, x, X, f.top, f.guardBottom, upi, bwr);

    return EndUpc(lists, canvas, f, addOn, widthMm, upi, step, bwr, font, corners, quietZoneIndicator);
}

// Shortens a five-digit manufacturer and a five-digit product number to six digits. Which zeros
// can be dropped decides the form, and the last digit tells a reader how to put them back. Product
// digits that do not fit the form are dropped without notice; IsUpceRepresentable tells beforehand
// whether that would happen.
std::string UpceEncodedDigits(std::string_view data)
{
    const std::string s = PadLeft(data, 10);
    char e[11];
    for (int i = 1; i <= 10; ++i) e[i] = IsDigit(s[static_cast<size_t>(i - 1)]) ? s[static_cast<size_t>(i - 1)] : '0';
    const char m1 = e[1], m2 = e[2], m3 = e[3], m4 = e[4], m5 = e[5], p3 = e[8], p4 = e[9], p5 = e[10];
    // No zero at the manufacturer's end: 12345 with 00006 gives 123456.
    if (m5 != '0') return {m1, m2, m3, m4, m5, p5};
    // One zero at the end: 12340 with 00005 gives 123454.
    if (m4 != '0') return {m1, m2, m3, m4, p5, '4'};
    // Two zeros after a third digit of 0 to 2, which itself becomes the last digit: 12000 with
    // 00345 gives 123450.
    if (m3 <= '2') return {m1, m2, p3, p4, p5, m3};
    // Two zeros after a third digit of 3 or more: 12300 with 00045 gives 123453.
    return {m1, m2, m3, p4, p5, '3'};
}

// Checks the digits that UpceEncodedDigits leaves out, so both must test their cases in the same
// order. Data with a non-digit among its first ten places is rejected, although the encoder would
// read it as 0.
BOOL IsUpceRepresentable(std::string_view data)
{
    const std::string s = PadLeft(data, 10);
    for (size_t i = 0; i < 10; ++i)
        if (!IsDigit(s[i])) return 0;
    const char m3 = s[2], m4 = s[3], m5 = s[4];
    auto zeros = [&](size_t from, size_t count) { return s.compare(from, count, std::string(count, '0')) == 0; };
    // The last product digit has to be 5 or more, because 0 to 4 in the final place announce the
    // other forms.
    if (m5 != '0') return zeros(5, 4) && s[9] >= '5';
    if (m4 != '0') return zeros(5, 4);
    // Here three product digits survive, so the first two alone have to be zero.
    if (m3 <= '2') return zeros(5, 2);
    return zeros(5, 3);
}

// The 69 modules are 9 of quiet zone, 3 of guard, 42 for six digits, 6 of right guard and 9 of
// quiet zone. The check digit comes from the ten digits before shortening, not from the six that
// are drawn.
BarCodeResult* GenerateUPCE(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double bwr, LOGFONTA* font, BOOL corners, double heightFactor, BOOL quietZoneIndicator)
{
    WorkLists lists;
    LOGFONTA localFont{};
    if (!font) font = &localFont;
    const std::string s = PadLeft(data, 10);
    int e[11];
    for (int i = 1; i <= 10; ++i) e[i] = DigitOf(s[static_cast<size_t>(i - 1)]);
    // The UPC-A check digit of 0 e1 ... e10: the leading 0 adds nothing.
    const int c = WeightedMod10CheckDigit(10, 3, [&](size_t i) { return e[10 - i]; });
    const std::string u = UpceEncodedDigits(data);

    const MagnificationStep& step = GetMagnificationStep(UpcStep(sizeStep));
    const UpcFrame f =
        BeginUpc(canvas, lists, widthMm, heightMm, upi, densityText, addOn, step, font, corners, heightFactor, 69);
    const double X = f.X;
    const INT outerPreviewY = U((23.18 + f.E) * f.M + X, upi);
    const INT innerPreviewY = U((23.18 + f.E) * f.M, upi) + 1;
    // The leading 0 is fixed text, in line with the parity table used below.
    lists.AddChar('0', 0, f.T);
    DrawChar(canvas, '0', 0, outerPreviewY);
    const char check = static_cast<char>('0' + c);
    lists.AddChar(check, U(63 * X, upi), f.T);
    DrawChar(canvas, check, U(63 * X, upi), outerPreviewY);

    double x = 9 * X;
    LayModules(lists, canvas, kGuard, x, X, f.top, f.guardBottom, upi, bwr);
    // The check digit gets no bars; a scanner recovers it from this pattern of sets.
    const char* parity = kUpceParity[c];
    for (int i = 0; i < 6; ++i) {
        // The subtraction gives a valid index because UpceEncodedDigits turns non-digits into '0'.
        LayModules(lists, canvas, SetPattern(parity[i], u[static_cast<size_t>(i)] - '0'), x, X, f.top, f.dataBottom,
                   upi, bwr);
        const INT cx = U(x - 6 * X, upi);
        lists.AddChar(u[static_cast<size_t>(i)], cx, f.T);
        DrawChar(canvas, u[static_cast<size_t>(i)], cx, innerPreviewY);
    }
    LayModules(lists, canvas, kUpceRightGuard, x, X, f.top, f.guardBottom, upi, bwr);

    return EndUpc(lists, canvas, f, addOn, widthMm, upi, step, bwr, font, corners, quietZoneIndicator);
}
