// The operands of the set-operation benchmarks, in the kernel's form and the
// clipper's, and the loops that time one operation on either.
#pragma once

#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <vector>

#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_setops.h"

namespace setops_bench {

// One closed line per path.
struct Operand {
    std::vector<std::vector<POINT>> pts;
    std::vector<std::vector<INT>> types;
    std::vector<tagMEGAPLINE> lines;
    tagMEGAPPLINE mppl{};
    ClipperLib::Paths paths;

    void Add(const std::vector<POINT>& ring);
    void Seal();
    long Vertices() const;
};

double MaxRssMB();

extern const MPLOP_OP kOps[3];
extern const char* const kNames[3];

// Time the kernel's or the clipper's operation op (0 intersection, 1 union,
// 2 difference; even-odd, the same points) on a and b. The counters give the
// result's size, the process's peak and the heap's peak during the first
// iteration above what was live before it.
void RunKernel(benchmark::State& state, Operand& a, Operand& b, int op);
void RunClipper(benchmark::State& state, const Operand& a, const Operand& b, int op);

} // namespace setops_bench
