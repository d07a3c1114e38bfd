// The set operations' results, vertex for vertex, against the reference:
// the fingerprints of the results that the straightforward implementation
// (every removal from the middle of a line, every edge entered in every cell
// of one uniform grid) gave on the cases of setops_reference_cases.h. Faster
// code must give exactly the same lines, points and types.
//
// KV_SETOPS_WRITE_REFERENCE=<file> writes the fingerprints of the present
// results to that file (the form of setops_reference_expected.inc) instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <thread>

#include "kmf/geometry/poly_setops.h"
#include "setops_reference_cases.h"

namespace {

using setops_reference::Case;

const std::uint64_t kExpected[] = {
#include "setops_reference_expected.inc"
};

struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    void Add(std::int64_t v)
    {
        for (int k = 0; k < 8; ++k) {
            h ^= static_cast<std::uint64_t>(v >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
};

tagMEGAPPLINE* RunCase(Case& c)
{
    MEGAPPLINE_Operator op;
    std::vector<tagMEGAPPLINE*> all;
    for (Shape& s : c.operands) all.push_back(&s.m);
    if (c.code == MPLOP_DIFFERENCE)
        return op.CreateOutput(all.data(), 1, all.data() + 1, static_cast<int>(all.size()) - 1, c.code);
    return op.CreateOutput(all.data(), static_cast<int>(all.size()), nullptr, 0, c.code);
}

std::uint64_t FingerprintOf(const tagMEGAPPLINE* m)
{
    Fingerprint f;
    if (!m) {
        f.Add(-1);
        return f.h;
    }
    f.Add(m->nLines);
    for (int i = 0; i < m->nLines; ++i) {
        const tagMEGAPLINE& l = m->lpLines[i];
        f.Add(l.bClosed);
        f.Add(l.nPoints);
        for (int k = 0; k < l.nPoints; ++k) {
            f.Add(l.lpPoints[k].x);
            f.Add(l.lpPoints[k].y);
            f.Add(l.lpTypes[k]);
        }
    }
    return f.h;
}

} // namespace

TEST(SetOpsReference, ResultsMatchVertexForVertex)
{
    const int n = setops_reference::CaseCount();
    std::vector<std::uint64_t> got;
    got.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Case c = setops_reference::MakeCase(i);
        tagMEGAPPLINE* r = RunCase(c);
        got.push_back(FingerprintOf(r));
        Delete(r);
    }
    if (const char* path = std::getenv("KV_SETOPS_WRITE_REFERENCE")) {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "w"), &std::fclose);
        ASSERT_TRUE(f);
        for (std::uint64_t h : got) std::fprintf(f.get(), "0x%016llxull,\n", static_cast<unsigned long long>(h));
        GTEST_SKIP() << "wrote " << n << " fingerprints to " << path;
    }
    ASSERT_EQ(static_cast<size_t>(n), std::size(kExpected));
    int wrong = 0;
    for (int i = 0; i < n; ++i)
        if (got[static_cast<size_t>(i)] != kExpected[i] && ++wrong <= 20)
            ADD_FAILURE() << "case " << setops_reference::MakeCase(i).name << " differs from the reference";
    EXPECT_EQ(wrong, 0) << "of " << n << " cases";
}

// The scratch memory a thread keeps between operations must not change a
// result: the cases again, in reverse order on a thread of its own, so that
// each operation starts from other kept blocks than in the run above (the
// first with none at all).
TEST(SetOpsReference, ResultsDoNotDependOnTheScratchKept)
{
    const int n = setops_reference::CaseCount();
    ASSERT_EQ(static_cast<size_t>(n), std::size(kExpected));
    std::vector<int> wrong;
    std::thread([&] {
        for (int i = n - 1; i >= 0; --i) {
            Case c = setops_reference::MakeCase(i);
            tagMEGAPPLINE* r = RunCase(c);
            if (FingerprintOf(r) != kExpected[i]) wrong.push_back(i);
            Delete(r);
        }
    }).join();
    for (size_t k = 0; k < wrong.size() && k < 20; ++k)
        ADD_FAILURE() << "case " << setops_reference::MakeCase(wrong[k]).name << " differs from the reference";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << n << " cases";
}
