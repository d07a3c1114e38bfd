// The bar pattern of a code as alternating run widths (bar, space, bar, ...)
// from the first bar to the last, read from our result and from the peer's
// symbol, and their comparison.
#pragma once

#include <string>
#include <vector>

#include <barcode/engine.h>

struct zint_symbol;

namespace barcode_bench {

// Our result's runs in output units. Only upright bars count: the bearer bars
// of ITF lie across the symbol.
std::vector<double> OurRuns(const BarCodeResult* result);
// The peer's runs in modules, from its first row.
std::vector<double> PeerRuns(const zint_symbol* symbol);

enum class Widths {
    Modules,    // each run a whole number of modules (EAN, UPC, Code 128, Code 93)
    NarrowWide, // narrow and wide elements, the wide ratio a setting of each encoder
};
// Empty when both patterns are the same, else what differs.
std::string PatternDifference(const std::vector<double>& ours, const std::vector<double>& peer, Widths widths);

} // namespace barcode_bench
