// libzint beside the generator rows: the same code type and data encoded in
// process into bars and human-readable text (its vector output: rectangles
// and strings), a new symbol each time as our generator makes a new result.
// Before timing, each row checks that both encoders give the same bar
// pattern, so that they do the same work.
//
// The peer row stands beside our row of the same arguments. Left without a
// peer: the inverted Industrial 2 of 5 (libzint has no such form), UPC-E of
// the short data (our check digit is taken over the data as given, libzint's
// over the zero-suppressed number, so the patterns differ), and the
// dialog-limit data of the variable-length types, which are longer than
// libzint accepts (45 to 160 characters).
#include <benchmark/benchmark.h>

#include <zint.h>

#include "bar_pattern.h"
#include "barcode_bench_cases.h"

namespace {

using namespace barcode_bench;

struct PeerCase {
    INT type;
    bool longest;
    int symbology;
    int option2;       // check digit (two of five, Code 39, Codabar), add-on gap (EAN-13)
    bool bearers;      // ITF's bearer bars above and below
    const char* input; // our row's data as libzint takes it; null: the same string
    Widths widths;
};

// The fixed-length codes take the leading digits of the data (zero-padded on
// the left), the EAN and UPC rows their add-on.
const PeerCase kCases[] = {
    {0, false, BARCODE_C25LOGIC, 1, false, nullptr, Widths::NarrowWide},
    {1, false, BARCODE_C25IATA, 1, false, nullptr, Widths::NarrowWide},
    {2, false, BARCODE_C25IND, 1, false, nullptr, Widths::NarrowWide},
    {3, false, BARCODE_C25INTER, 1, false, nullptr, Widths::NarrowWide},
    {5, false, BARCODE_C25STANDARD, 1, false, nullptr, Widths::NarrowWide},
    {6, false, BARCODE_EANX, 9, false, "590123412345+12345", Widths::Modules},
    {6, true, BARCODE_EANX, 9, false, "555555555555+12345", Widths::Modules},
    {7, false, BARCODE_EANX, 9, false, "590123412345+12345", Widths::Modules},
    {7, true, BARCODE_EANX, 9, false, "555555555555+12345", Widths::Modules},
    {8, false, BARCODE_EANX, 9, false, "590123412345+12345", Widths::Modules},
    {8, true, BARCODE_EANX, 9, false, "555555555555+12345", Widths::Modules},
    {9, false, BARCODE_EANX, 0, false, "5901234", Widths::Modules},
    {9, true, BARCODE_EANX, 0, false, "5555555", Widths::Modules},
    {10, false, BARCODE_UPCA, 0, false, "59012341234+12", Widths::Modules},
    {10, true, BARCODE_UPCA, 0, false, "55555555555+12", Widths::Modules},
    {11, true, BARCODE_UPCE, 0, false, "5555555", Widths::Modules},
    {12, false, BARCODE_C25INTER, 1, true, "59012", Widths::NarrowWide},
    {12, true, BARCODE_C25INTER, 1, true, "55555", Widths::NarrowWide},
    {13, false, BARCODE_ITF14, 0, true, "0590123412345", Widths::NarrowWide},
    {13, true, BARCODE_ITF14, 0, true, "5555555555555", Widths::NarrowWide},
    {14, false, BARCODE_C25INTER, 1, true, "000590123412345", Widths::NarrowWide},
    {14, true, BARCODE_C25INTER, 1, true, "555555555555555", Widths::NarrowWide},
    // Our EAN-128 row is given plain data (no function characters), so its
    // bars are those of Code 128.
    {15, false, BARCODE_CODE128, 0, false, nullptr, Widths::Modules},
    {16, false, BARCODE_CODE128, 0, false, nullptr, Widths::Modules},
    {17, false, BARCODE_EXCODE39, 1, false, nullptr, Widths::NarrowWide},
    {18, false, BARCODE_CODE93, 0, false, nullptr, Widths::Modules},
    {19, false, BARCODE_CODABAR, 1, false, nullptr, Widths::NarrowWide},
};

zint_symbol* Encode(const PeerCase& c, const std::string& input, int* error)
{
    zint_symbol* s = ZBarcode_Create();
    s->symbology = c.symbology;
    s->option_2 = c.option2;
    if (c.bearers) {
        s->output_options = BARCODE_BIND;
        s->border_width = 2;
    }
    *error = ZBarcode_Encode_and_Buffer_Vector(s, reinterpret_cast<const unsigned char*>(input.data()),
                                               static_cast<int>(input.size()), 0);
    return s;
}

void PeerZint(benchmark::State& state, const PeerCase& c)
{
    const std::string data = Data(c.type, c.longest);
    const std::string input = c.input ? c.input : data;
    int error = 0;
    zint_symbol* check = Encode(c, input, &error);
    BarCodeResult* ours = Generate(c.type, data);
    const std::string difference = error >= ZINT_ERROR ? std::string("libzint: ") + check->errtxt
                                                       : PatternDifference(OurRuns(ours), PeerRuns(check), c.widths);
    FreeBarCodeResult(ours);
    ZBarcode_Delete(check);
    if (!difference.empty()) {
        state.SkipWithError(("not the same bars: " + difference).c_str());
        return;
    }
    for (auto _ : state) {
        zint_symbol* s = Encode(c, input, &error);
        benchmark::DoNotOptimize(s->vector);
        ZBarcode_Delete(s);
    }
    state.SetLabel(GetBarCodeTypeInfo(c.type)->name);
    // No slower than a library doing the same work in process.
    state.counters["goal"] = 1.0;
}

const int kRegistered = [] {
    for (const PeerCase& c : kCases)
        benchmark::RegisterBenchmark("BM_Generate_PeerZint", [&c](benchmark::State& state) {
            PeerZint(state, c);
        })->Args({c.type, c.longest ? 1 : 0});
    return 0;
}();

} // namespace
