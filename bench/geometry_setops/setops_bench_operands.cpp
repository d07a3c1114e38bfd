// The timing loops of the set-operation benchmarks.
#include "setops_bench_operands.h"

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>

#include "heap_counter.h"

namespace setops_bench {

// Stores one ring in both forms. The clipper's path keeps the points as given, while the kernel's
// list repeats the first point at the end and marks it MPT_END. A square becomes a path of 4
// points and a list of 5, typed MPT_LINE four times and then MPT_END. The ring must not be empty,
// since its front is read.
void Operand::Add(const std::vector<POINT>& ring)
{
    ClipperLib::Path path;
    for (const POINT& q : ring) path.emplace_back(q.x, q.y);
    paths.push_back(std::move(path));
    std::vector<POINT> p = ring;
    p.push_back(p.front());
    std::vector<INT> t(p.size(), MPT_LINE);
    t.back() = MPT_END;
    pts.push_back(std::move(p));
    types.push_back(std::move(t));
}

// Builds the kernel's view from raw pointers into pts and types, so it has to follow the last Add
// and precede RunKernel. A ring added later is not seen until Seal runs again. A copied Operand
// would still point into the buffers of its source and needs its own Seal.
void Operand::Seal()
{
    lines.clear();
    for (size_t i = 0; i < pts.size(); ++i)
        lines.push_back(tagMEGAPLINE{pts[i].data(), types[i].data(), static_cast<INT>(pts[i].size()), 1});
    mppl = tagMEGAPPLINE{lines.data(), static_cast<INT>(lines.size())};
}

// Counts from paths and not from pts, which leaves out the repeated closing point: a square gives
// 4, not 5.
long Operand::Vertices() const
{
    long n = 0;
    for (const auto& p : paths) n += static_cast<long>(p.size());
    return n;
}

double MaxRssMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark of the process and does not fall
    // between rows.
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The op number indexes this table, kNames and kClip alike, so the three must keep one order.
const MPLOP_OP kOps[3] = {MPLOP_INTERSECTION, MPLOP_UNION, MPLOP_DIFFERENCE};
const char* const kNames[3] = {"intersection", "union", "difference"};

namespace {

const ClipperLib::ClipType kClip[] = {ClipperLib::ctIntersection, ClipperLib::ctUnion, ClipperLib::ctDifference};

// The heap's peak over the first call of a row in the process, above what
// was live before it; later calls are only timed. (The kernel keeps freed
// blocks for its next operation, which later calls would not count.)
class FirstPeak {
public:
    // A row is known by what it computes.
    FirstPeak(bool kernel, const Operand& a, const Operand& b, int op)
        : m_key(std::to_string(kernel) + "/" + std::to_string(op) + "/" + std::to_string(a.paths.size()) + "/" +
                std::to_string(a.Vertices()) + "/" + std::to_string(b.paths.size()) + "/" +
                std::to_string(b.Vertices()))
    {
        // The benchmark library can call a row's function several times while it settles the
        // iteration count; a key found here brings back the stored peak.
        const auto it = Measured().find(m_key);
        m_done = it != Measured().end();
        if (m_done) m_peak = it->second;
    }
    template <class F>
    void Run(F&& f)
    {
        if (m_done) {
            f();
            return;
        }
        // Read before f runs, so that the operands already on the heap are subtracted from the
        // peak.
        const std::size_t before = HeapLive();
        HeapResetPeak();
        f();
        m_peak = static_cast<double>(HeapPeak() - before) / (1024.0 * 1024.0);
        Measured()[m_key] = m_peak;
        m_done = true;
    }
    double Peak() const { return m_peak; }

private:
    static std::map<std::string, double>& Measured()
    {
        static std::map<std::string, double> m;
        return m;
    }
    std::string m_key;
    bool m_done = false;
    double m_peak = 0;
};

// A digest of a result (its lines, points and types), 52 bits so that the
// counter holds it exactly: rows of two builds can be compared for the same
// results.
double Digest(const tagMEGAPPLINE* m)
{
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](long long v) {
        // Eight bytes go in for each value, lowest first, whatever the width of its type or the
        // byte order of the machine.
        for (int k = 0; k < 8; ++k) {
            h ^= static_cast<std::uint64_t>(v >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    // A null result enters as -1 and so differs from an empty one, which enters as 0.
    add(m ? m->nLines : -1);
    for (int i = 0; m && i < m->nLines; ++i) {
        const tagMEGAPLINE& l = m->lpLines[i];
        add(l.bClosed);
        add(l.nPoints);
        for (int k = 0; k < l.nPoints; ++k) {
            add(l.lpPoints[k].x);
            add(l.lpPoints[k].y);
            add(l.lpTypes[k]);
        }
    }
    return static_cast<double>(h >> 12);
}

void Report(benchmark::State& state, int op, long lines, long points, double peak)
{
    state.SetLabel(kNames[op]);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["points"] = static_cast<double>(points);
    state.counters["maxrss_MB"] = MaxRssMB();
    if (HeapCounting()) state.counters["peak_MB"] = peak;
}

} // namespace

void RunKernel(benchmark::State& state, Operand& a, Operand& b, int op)
{
    MEGAPPLINE_Operator kernel;
    long points = 0, lines = 0;
    FirstPeak peak(true, a, b, op);
    double digest = 0;
    auto once = [&] {
        tagMEGAPPLINE* first[2] = {&a.mppl, &b.mppl};
        tagMEGAPPLINE* second[1] = {&b.mppl};
        // Difference depends on the order, so b goes in a list of its own; the other two
        // operations take both operands in the first list.
        tagMEGAPPLINE* r = kOps[op] == MPLOP_DIFFERENCE ? kernel.CreateOutput(first, 1, second, 1, kOps[op])
                                                        : kernel.CreateOutput(first, 2, nullptr, 0, kOps[op]);
        lines = r ? r->nLines : 0;
        points = 0;
        for (int i = 0; i < lines; ++i) points += r->lpLines[i].nPoints;
        benchmark::DoNotOptimize(r);
        // Zero stands for not yet taken. The digest is computed with the clock stopped, and before
        // Delete releases the result.
        if (digest == 0) {
            state.PauseTiming();
            digest = Digest(r);
            state.ResumeTiming();
        }
        Delete(r);
    };
    for (auto _ : state) peak.Run(once);
    Report(state, op, lines, points, peak.Peak());
    state.counters["digest"] = digest;
}

void RunClipper(benchmark::State& state, const Operand& a, const Operand& b, int op)
{
    long points = 0, lines = 0;
    FirstPeak peak(false, a, b, op);
    auto once = [&] {
        // Adding the paths and freeing the output fall inside the timed call, as Delete does for
        // the kernel.
        ClipperLib::Clipper c;
        c.AddPaths(a.paths, ClipperLib::ptSubject, true);
        c.AddPaths(b.paths, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(kClip[op], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        lines = static_cast<long>(out.size());
        points = 0;
        for (const auto& p : out) points += static_cast<long>(p.size());
        benchmark::DoNotOptimize(out);
    };
    for (auto _ : state) peak.Run(once);
    Report(state, op, lines, points, peak.Peak());
}

} // namespace setops_bench
