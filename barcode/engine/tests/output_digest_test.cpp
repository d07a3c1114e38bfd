// Every generator's whole output, pinned: for each code type a table of data
// strings, each generated over a grid of settings (resolutions, corner marks,
// bar-width reduction, module rounding, options of the type, with and without
// a canvas), and everything that comes out folded into one digest per row:
// the bar lines point by point, the text and its positions, the font, the
// extent, the realised size and density text, and every call on the canvas
// in order with its arguments. The digests were taken from the generators
// before they were made faster; any change to what they produce shows here.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace output_digest {

// A running 64-bit FNV-1a hash. The state carries over from one Add to the next, so both the
// values and their order count, and a call moved to another place changes the digest as much as a
// changed value does.
class Digest {
public:
    // The byte is XORed in before the multiplication, which is the FNV-1a order; swapping the two
    // steps would change every pinned digest. With n equal to 0 the data pointer is not read,
    // which the null string case below relies on.
    void Add(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001b3ull;
        }
    }
    // Hashes the eight bytes of the value as they lie in memory. Callers cast INT, LONG, BOOL and
    // colours to long long first: it gives them one width, and a plain int would be ambiguous
    // between this overload and the one for double.
    void Add(long long v) { Add(&v, sizeof v); }
    // Takes the exact bit pattern, so a size that differs only in its last bit, or 0.0 against
    // -0.0, gives another digest. A reordered floating-point sum in a generator can be enough to
    // fail a row.
    void Add(double v) { Add(&v, sizeof v); }
    // The length goes in ahead of the characters, so that "ab" followed by "c" does not hash like
    // "a" followed by "bc". A null pointer counts as length 0 and hashes like an empty string.
    void Add(const char* s)
    {
        const size_t n = s ? std::strlen(s) : 0;
        Add(static_cast<long long>(n));
        Add(s, n);
    }
    // Uses size(), so an embedded NUL is hashed too. A string without one gives the same bytes as
    // the const char* overload.
    void Add(const std::string& s)
    {
        Add(static_cast<long long>(s.size()));
        Add(s.data(), s.size());
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// A canvas that folds every call and its arguments into a digest, and answers
// the queries as a 96-pixel-per-inch screen would.
class DigestCanvas : public IBarCodePreview {
public:
    // Keeps a reference, so the digest must outlive the canvas. RowDigest passes the digest that
    // also takes the result, which puts the canvas calls ahead of the result they belong to.
    explicit DigestCanvas(Digest& d) : d_(d) {}
    // Each method hands Call its own number, which keeps calls with equal arguments apart:
    // BeginDraw and EndDraw have none and differ only as 3 and 4. Renumbering a method would
    // change the digests of the types that call it.
    void SetColors(COLORREF a, COLORREF b) override { Call(1, a, b); }
    void ClearCanvas() override { Call(2); }
    void BeginDraw() override { Call(3); }
    void EndDraw() override { Call(4); }
    // Besides recording the call, this stores the height and resolution from which GetTextHeights
    // computes its answer, so the generator's layout depends on the font it set last.
    void SetFont(const LOGFONTA* f, INT upi) override
    {
        Call(5, f->lfHeight, f->lfWeight, upi);
        d_.Add(f->lfFaceName);
        height_ = f->lfHeight;
        upi_ = upi;
    }
    void SetFontPoints(INT points, const char* face, INT denominator, BOOL scaled) override
    {
        Call(6, points, denominator, scaled);
        d_.Add(face);
    }
    // The product is formed in 64 bits so that a large value cannot overflow, and the quotient is
    // cut towards zero: 9 with denominator 72 gives 9 * 96 / 72 = 12. A zero denominator gives 0
    // instead of a division by zero.
    INT PointsToDevice(INT value, INT denominator) override
    {
        Call(7, value, denominator);
        return denominator ? static_cast<INT>(static_cast<long long>(value) * 96 / denominator) : 0;
    }
    // Answers from the last SetFont; before one, the height is 0 and so are both results. The sign
    // of the height is dropped. Height -12 at 96 units per inch gives t = 13.8, so heights[0] is 6
    // and heights[1] is 13.
    void GetTextHeights(INT heights[2]) override
    {
        Call(8);
        const double t = std::abs(height_) * 1.15;
        heights[0] = static_cast<INT>(t * upi_ / 96 / 2);
        heights[1] = static_cast<INT>(t * upi_ / 96);
    }
    // A made-up but fixed measure, independent of installed fonts: 7 units a character and 3 more
    // when the text starts with W, so "W12" is 3 * 7 + 3 = 24 wide. Changing it may move text that
    // a generator places by its width.
    void GetTextExtent(RECT* out, const char* text) override
    {
        Call(9);
        d_.Add(text);
        const auto n = static_cast<LONG>(std::strlen(text));
        *out = RECT{0, 0, n * 7 + (text[0] == 'W' ? 3 : 0), 13};
    }
    // The size is kept as a rectangle at the origin, and GetCodeRect hands it back later. Until
    // this is called, that rectangle is all zeros.
    void FitToCanvas(INT w, INT h) override
    {
        Call(10, w, h);
        fit_ = RECT{0, 0, w, h};
    }
    void GetCodeRect(RECT* out) override
    {
        Call(11);
        *out = fit_;
    }
    void DrawBar(INT x0, INT y0, INT x1, INT y1, COLORREF c) override { Call(12, x0, y0, x1, y1, c); }
    void DrawText(INT x, INT y, const char* text) override
    {
        Call(13, x, y);
        d_.Add(text);
    }
    void DrawCornerMark(INT x0, INT y0, INT x1, INT y1, INT unused, INT corner) override
    {
        Call(14, x0, y0, x1, y1, unused, corner);
    }
    void DrawLabelText(INT x, INT y, const char* text, INT placement) override
    {
        Call(15, x, y, placement);
        d_.Add(text);
    }

private:
    // Writes the number first and then the arguments, each widened to 64 bits. The comma fold runs
    // strictly left to right, so the arguments are hashed in the order given. No argument count is
    // needed because a number always comes with the same count.
    template <class... A>
    void Call(int id, A... args)
    {
        d_.Add(static_cast<long long>(id));
        (d_.Add(static_cast<long long>(args)), ...);
    }
    Digest& d_;
    LONG height_ = 0;
    INT upi_ = 96;
    RECT fit_{};
};

// Folds a result field by field instead of as raw memory, so pointers and padding cannot make
// equal results differ. Counts go in before the lists they describe, which keeps points from
// sliding unseen from one line into the next.
void AddResult(Digest& d, const BarCodeResult* r)
{
    // A generator that returns nothing is an outcome to pin as well, so it gets a mark of its own.
    if (!r) {
        d.Add(-1LL);
        return;
    }
    const BarList* list = r->bars;
    // A missing bar list counts as -1, apart from a list that is there but has 0 lines.
    d.Add(static_cast<long long>(list ? list->nLines : -1));
    for (INT i = 0; list && i < list->nLines; ++i) {
        const BarLine& line = list->lpLines[i];
        d.Add(static_cast<long long>(line.nPoints));
        d.Add(static_cast<long long>(line.bClosed));
        for (INT k = 0; k < line.nPoints; ++k) {
            d.Add(static_cast<long long>(line.lpPoints[k].x));
            d.Add(static_cast<long long>(line.lpPoints[k].y));
            d.Add(static_cast<long long>(line.lpTypes[k]));
        }
    }
    d.Add(static_cast<long long>(r->textCount));
    for (INT i = 0; i < r->textCount; ++i) {
        d.Add(static_cast<long long>(r->text[i]));
        d.Add(static_cast<long long>(r->textPositions[i].x));
        d.Add(static_cast<long long>(r->textPositions[i].y));
    }
    // Takes in the character just after the text, so a lost terminator shows. This makes a buffer
    // of textCount + 1 characters a requirement whenever there is text; with no text the buffer is
    // not read.
    d.Add(static_cast<long long>(r->textCount > 0 ? r->text[r->textCount] : 0));
    d.Add(static_cast<long long>(r->textFont.lfHeight));
    d.Add(static_cast<long long>(r->textFont.lfWeight));
    // The array goes in as a C string, so bytes left over behind the terminator do not matter.
    d.Add(r->textFont.lfFaceName);
    d.Add(static_cast<long long>(r->hasBackground));
    d.Add(static_cast<long long>(r->background.left));
    d.Add(static_cast<long long>(r->background.top));
    d.Add(static_cast<long long>(r->background.right));
    d.Add(static_cast<long long>(r->background.bottom));
    d.Add(static_cast<long long>(r->barColor));
    d.Add(static_cast<long long>(r->backgroundColor));
    d.Add(r->label);
}

// One point of the settings grid.
struct Settings {
    INT upi;
    BOOL corners;
    double bwr;
    INT roundingDpi; // 0: no module rounding
    int option;      // 0-2: a choice of the type's own options
    bool canvas;
};

// Picks the generator from the type's table entry and spreads the single option number over
// whatever parameters that generator has. The caller owns the result and frees it with
// FreeBarCodeResult. Size, density and font are passed by pointer, so RowDigest can fold in what
// the generator leaves there.
BarCodeResult* Generate(INT type, const std::string& data, const Settings& s, IBarCodePreview* canvas, double* w,
                        double* h, std::string* density, LOGFONTA* font)
{
    const BarCodeTypeInfo* info = GetBarCodeTypeInfo(type);
    const BOOL grid = s.roundingDpi != 0;
    const int o = s.option;
    const float ratio = o == 0 ? 3.0f : o == 1 ? 2.5f : 2.1f;
    // For the two-of-five codes this is the check digit weight: 3 adds a check digit, and -1
    // leaves the data without one.
    const INT check = o == 2 ? -1 : 3;
    const BOOL readable = o != 1;
    // No add-on, a two-digit one and a five-digit one; only the EAN and UPC cases use them.
    const char* addOns[3] = {"", "12", "12345"};
    switch (info->generator) {
    case BarCodeGenerator::TwoOfFiveFiveElement:
        return Generate2of5FiveElement(canvas, w, h, s.upi, density, info->variant, ratio, data, 10, check, s.bwr,
                                       readable, font, s.corners, grid);
    case BarCodeGenerator::TwoOfFiveFamily:
        return Generate2of5Family(canvas, w, h, s.upi, density, info->variant, ratio, data, o == 1 ? 1.5f : 1.0f, 10,
                                  check, s.bwr, readable, font, s.corners, grid);
    case BarCodeGenerator::Interleaved2of5:
        return GenerateInterleaved2of5(canvas, w, h, s.upi, density, ratio, data, 10, check, s.bwr, readable, font,
                                       s.corners, grid);
    // The EAN and UPC calls have no rounding flag to pass. The grid setting switches another of
    // their arguments instead, here between -1 and 2, so both values get covered without a further
    // loop.
    case BarCodeGenerator::EAN13:
        return GenerateEAN13(canvas, w, h, s.upi, density, data, addOns[o], grid ? -1 : 2, s.bwr, font, s.corners,
                             o == 1 ? 1.3 : 1.0, o != 0,
                             type == 7   ? "ISBN 978-0-201-37962-4"
                             : type == 6 ? "ISSN 0317-8471"
                                         : "");
    case BarCodeGenerator::EAN8:
        return GenerateEAN8(canvas, w, h, s.upi, density, data, addOns[o], grid ? -1 : 3, s.bwr, font, s.corners,
                            o == 1 ? 1.3 : 1.0, o != 0);
    case BarCodeGenerator::UPCA:
        return GenerateUPCA(canvas, w, h, s.upi, density, data, addOns[o], grid ? 6 : 1, s.bwr, font, s.corners,
                            o == 1 ? 1.3 : 1.0, o != 0);
    case BarCodeGenerator::UPCE:
        return GenerateUPCE(canvas, w, h, s.upi, density, data, addOns[o], grid ? 6 : 1, s.bwr, font, s.corners,
                            o == 1 ? 1.3 : 1.0, o != 0);
    // Option 1 draws the frame and option 2 leaves out the check digit and scales by 0.8. The size
    // step is the option itself, or 4 at the grid points with rounding.
    case BarCodeGenerator::ITF:
        return GenerateITF(canvas, w, h, s.upi, info->itfLength, density, data, 10 + o, ratio, s.bwr, o == 1, o != 2,
                           font, s.corners, grid ? 4 : o, o == 2 ? 0.8 : 1.0);
    case BarCodeGenerator::Code128:
        return GenerateCode128(canvas, w, h, s.upi, density, data, 10, s.bwr, o != 2, readable, font, s.corners, grid,
                               type == 15 || o == 2 ? std::string_view(data) : std::string_view());
    case BarCodeGenerator::Code39:
        return GenerateCode39(canvas, w, h, s.upi, density, o != 1, data, ratio, o == 1 ? 2.0f : 1.0f, 10, s.bwr,
                              o != 2, readable, font, s.corners, grid);
    case BarCodeGenerator::Code93:
        return GenerateCode93(canvas, w, h, s.upi, density, o != 1, data, 10, s.bwr, o != 2, readable, font, s.corners,
                              grid);
    case BarCodeGenerator::Codabar: {
        const float gap = o == 1 ? 2.0f : 1.0f;
        const INT quiet = 10;
        return GenerateCodabar(canvas, w, h, s.upi, density, 0, data, ratio, gap, quiet, s.bwr, o != 2, readable, font,
                               s.corners, grid);
    }
    }
    // Reached for a generator kind without a case above; AddResult then folds it as a missing
    // result.
    return nullptr;
}

// Runs 3 * 2 * 2 * 2 * 3 * 2 = 144 generations into one digest. The nesting of the loops and the
// order of their values are part of the result, so they cannot be rearranged without new digests.
// A mismatch tells the type and data but not the grid point.
uint64_t RowDigest(INT type, const std::string& data)
{
    Digest d;
    SetBarCodeStringLoader(nullptr);
    // At 25400 units per inch one unit is 0.001 mm, so rounding hides little; the two coarser
    // resolutions bring out differences in how coordinates are rounded.
    for (INT upi : {25400, 1152, 600})
        for (BOOL corners : {0, 1})
            for (double bwr : {0.0, 15.0})
                for (INT dpi : {0, 600})
                    for (int option = 0; option < 3; ++option)
                        for (bool canvas : {false, true}) {
                            const Settings s{upi, corners, bwr, dpi, option, canvas};
                            // The step count of the last rounding is process-wide.
                            SetModuleRoundingDpi(0);
                            // Rounding a fixed width with rounding switched off brings the step
                            // count to the same state before each point. Otherwise a generator
                            // that does not round would leave the previous point's count to be
                            // folded in below. The real setting must come after this.
                            RoundModuleWidth(0.33);
                            SetModuleRoundingDpi(dpi);
                            LOGFONTA font = bctest::Font(option == 1 ? -9 : -12);
                            // Set afresh for each point because the generator may overwrite them.
                            // Option 1 asks for a narrow symbol and option 2 for a low one, to
                            // reach the limits on size.
                            double w = option == 1 ? 25 : 60, h = option == 2 ? 8 : 20;
                            std::string density;
                            // A new canvas for each point, so that the font and fitted size of the
                            // point before cannot affect its answers.
                            DigestCanvas recorder(d);
                            BarCodeResult* r =
                                Generate(type, data, s, canvas ? &recorder : nullptr, &w, &h, &density, &font);
                            AddResult(d, r);
                            FreeBarCodeResult(r);
                            d.Add(w);
                            d.Add(h);
                            d.Add(density);
                            d.Add(static_cast<long long>(font.lfHeight));
                            d.Add(static_cast<long long>(GetModuleStepCount()));
                        }
    // The rounding setting is process-wide, so it is switched off again for the tests that run
    // after this one.
    SetModuleRoundingDpi(0);
    return d.value();
}

// Appends whole units only and never passes n: four characters into 255 give 63 units, or 252
// characters. The unit must not be empty, or the loop would not end.
std::string Repeat(const std::string& unit, size_t n)
{
    std::string s;
    while (s.size() + unit.size() <= n) s += unit;
    return s;
}

struct Row {
    INT type;
    std::string data;
    uint64_t digest;
};

// The data of the rows: digits of every length class, non-digits, the
// dialog's limit of 255 characters, and each type's own character set.
const std::vector<std::string> kDigitData = {
    "", "7", "590123412345", "12345678901234567", "A1B2c3", std::string(255, '5'), "0000000", "0123450000",
};
const std::vector<std::string> kTextData = {
    "", "Code 128 abc 12345", "1234567890", "CODE-39 $/+%.", "abc^123\x01\x7f", Repeat("a0B1", 255),
};
// The long entry is 1 + 253 + 1 = 255 characters. "1234" has no start and stop letters, and the
// last entry has them in lower case.
const std::vector<std::string> kCodabarData = {"", "A40156B", "1234", "A" + std::string(253, '7') + "B", "a-$:/.+b"};

// The position in the returned list is the column in kDigests: 8 for types below 15, 6 for 15 to
// 18 and 5 for 19. Columns beyond the list are zero and not compared. Inserting a string in the
// middle shifts the columns of all types that share the list.
const std::vector<std::string>& DataOf(INT type)
{
    return type == 19 ? kCodabarData : type >= 15 ? kTextData : kDigitData;
}

// Taken from the generators as they were before; see the comment at the top.
const uint64_t kDigests[kBarCodeTypeCount][8] = {
    {0xb1ca1da7cebdc499ull, 0x8f27f488395289f9ull, 0x47e6df7bc0e6e43dull, 0xd5b42d5a54684999ull, 0xa946c3cfd331c271ull,
     0x0be83ba83f0e37c5ull, 0x272feabe7f079471ull, 0x15054df41c12ee09ull},
    {0xa45724ef4f227ee5ull, 0x0695fb8b4d59f8b9ull, 0x98089066b86a4d49ull, 0xb6f29e880720308dull, 0x6fadff3d137b2741ull,
     0x9119260308318479ull, 0x7b026b99760c6a51ull, 0x1f0797877a77c025ull},
    {0xff23c17b45daa2a9ull, 0x7dfa646e14c234a9ull, 0x5d59d37d4ad077b5ull, 0x0aa9c032833d5609ull, 0x1e8cd67150aaa8edull,
     0xe3e151982bcd6369ull, 0x91d2ccc669d0a589ull, 0x9c0ca130c89b4f6dull},
    {0xf1895671c6c08409ull, 0xa1e7951381f73575ull, 0x719cac1d1fea7b59ull, 0x159fc7e982a16571ull, 0x50999d8a32311d05ull,
     0xe305e52c62b91e49ull, 0x1d1df750c621bc55ull, 0x9a9f3b184d17e711ull},
    {0x65f6f9a2c3ff304dull, 0x1bfeba5547d83e25ull, 0x5516e8ee702bca31ull, 0xfd46f09e27bfda69ull, 0xe34317aad22533d9ull,
     0x07b47687cbf83029ull, 0xca7b3fb4964434cdull, 0x1560481062e069f5ull},
    {0xfaf702445e442b29ull, 0xff10bdbca5fec125ull, 0xf7547ef30437531dull, 0x0fbe834da23366c5ull, 0xb831b917f1614bb1ull,
     0x912a7617bc1b4dddull, 0x5c39dff3688f759dull, 0x910f097787ac6681ull},
    {0xce39a1114bab037dull, 0x9594574abb61f701ull, 0x4c0cea2abc051f9dull, 0x63ebeb90cd2f66a9ull, 0x76b940f63d73c6e1ull,
     0xe5607a15b4176f61ull, 0xce39a1114bab037dull, 0xcf29d0de020fe08dull},
    {0xa9bdd55ee145f40dull, 0xecebf2d89efa9de1ull, 0xa214adce03eea50dull, 0xc92bb4a6dc247661ull, 0xdb40c86f4e8996d1ull,
     0xe7b8d9fc9f28e141ull, 0xa9bdd55ee145f40dull, 0xedf31a5cf9c0a495ull},
    {0x19db90f9f8fafaddull, 0x051d6cfabbd2b5f5ull, 0x56cff65987e9b72dull, 0x4a70925083bb9911ull, 0x2cc860ca66250bc1ull,
     0x54246e53e354451dull, 0x19db90f9f8fafaddull, 0x6c683adaa339ceb5ull},
    {0x0a3d3737545a0175ull, 0x56fd94220ea65221ull, 0x1ad6663a9b99f4b5ull, 0xc5ba5256e1ac734dull, 0x88bc84401ed185d1ull,
     0xa0d0b377d285af41ull, 0x0a3d3737545a0175ull, 0xb414bf6b4bee5285ull},
    {0x10ae87b562758249ull, 0x3c61134780a09e69ull, 0xaf222cf872ad9155ull, 0x078e513a6ef5f52dull, 0x1440587a5f9fa269ull,
     0x753e20fd2e7be859ull, 0x10ae87b562758249ull, 0x3c9a74fedd0986c1ull},
    {0x25481f9813b3b545ull, 0x104dcd3fc62a9b79ull, 0xedac4f4b72e73515ull, 0x9317a27ef374d721ull, 0x7f3a0b226b139e49ull,
     0xe3bf08904ddcb369ull, 0x25481f9813b3b545ull, 0x4a6a02cc8bed81c5ull},
    {0xd406110b1b6256f5ull, 0x83c84d5058c4be75ull, 0x2f1f06b964d58ba9ull, 0xf4def6424bf9820dull, 0xdae5417ea8c1d59dull,
     0x17a537af6caedb6dull, 0xd406110b1b6256f5ull, 0x5ab1fc843c0798e5ull},
    {0x7ca0d13ecc9915c5ull, 0x43bfb3b162cf3e79ull, 0xb5408f08dcab1991ull, 0x13739bb7ea552655ull, 0xff671c10c0260815ull,
     0x05155441f536b0d5ull, 0x7ca0d13ecc9915c5ull, 0x0b00a3102756a5b5ull},
    {0x64d3bf0fd8867629ull, 0xcc12aabfa678fed1ull, 0xdf3b5a0fa1b592b5ull, 0xc2854f9509f16795ull, 0xc8e1f8da111e4585ull,
     0xfb348afc8bf7ff85ull, 0x64d3bf0fd8867629ull, 0x196ef3927017fed5ull},
    {0x29ca9c85ef5bd6a9ull, 0xd5bc223c90b836e9ull, 0xbc509adda503869dull, 0xd069f5c554bc29c5ull, 0x75d63a1e72969289ull,
     0x5945b97bcce6788dull},
    {0x29ca9c85ef5bd6a9ull, 0xd5bc223c90b836e9ull, 0xbc509adda503869dull, 0xd069f5c554bc29c5ull, 0x75d63a1e72969289ull,
     0x5945b97bcce6788dull},
    {0x6685c05e2ba53fddull, 0x1d0e69af391e6b65ull, 0x897311322361c591ull, 0xc33ac1cca9e79371ull, 0xf6ef04970c77a9d5ull,
     0x53857554ab81d1edull},
    {0x1f53409573efc715ull, 0x4d2725811b4f0919ull, 0x39f21eee6b4f07a9ull, 0x8017c7b18deaf235ull, 0xdf1499e39b070ad5ull,
     0x3d17cea127a7842dull},
    {0x6aaefc0338f440fdull, 0x6c95e6d0d79b5085ull, 0xb29c9e07f0be906dull, 0xeb79732c6d74f96dull, 0x1064674643e0e381ull},
};

// Goes on after a mismatch, so one run reports every differing row. Meanwhile the whole table is
// rebuilt in the source form of kDigests, and it is printed only if something differed.
TEST(OutputDigest, EveryTypeAndDataAsBefore)
{
    std::string table;
    bool same = true;
    for (INT type = 0; type < kBarCodeTypeCount; ++type) {
        const auto& data = DataOf(type);
        table += "    {";
        for (size_t i = 0; i < data.size(); ++i) {
            const uint64_t got = RowDigest(type, data[i]);
            char hex[32];
            // Padding to 16 digits keeps leading zeros, so the entries line up with the table. The
            // text takes 22 characters and a terminator, which fits the buffer.
            std::snprintf(hex, sizeof hex, "0x%016" PRIx64 "ull,", got);
            table += hex;
            if (got != kDigests[type][i]) {
                same = false;
                ADD_FAILURE() << GetBarCodeTypeInfo(type)->name << ", data row " << i << ": output differs";
            }
        }
        table += "},\n";
    }
    if (!same) std::fputs(table.c_str(), stdout);
}

} // namespace output_digest
