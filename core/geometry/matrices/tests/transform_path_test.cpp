// Transform objects and the array, curve and expression transform paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/guids.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/transform_path.h"
#include "kmf/internal/geometry/matrix2d.h"

namespace {

POINT Map(IMorTransform* t, POINT p)
{
    // GetMatrix hands out the address of the transform's own matrix, so there is nothing to free
    // and the pointer must not be used after the transform is gone.
    tagTRANSFORMMATRIX2D* m = nullptr;
    t->GetMatrix(&m);
    POINT out{};
    mtTransformPoint(&p, &out, 1, m);
    return out;
}

// Deleter for COM pointers: unique_ptr gives up its one reference through Release, because the
// object decides itself when it is destroyed.
struct Released {
    void operator()(IUnknown* u) const
    {
        if (u) u->Release();
    }
};
template <class T>
using Ptr = std::unique_ptr<T, Released>;

Ptr<IMorTransform> Identity()
{
    IMorTransform* t = nullptr;
    EXPECT_EQ(mtCreateIdentityTransform(&t), S_OK);
    // The creator returns the object with one reference, and Ptr takes that one over without a
    // further AddRef.
    return Ptr<IMorTransform>(t);
}

TEST(Transform, AppendOrderAndRounding)
{
    auto a = Identity();
    // Each call is applied after the ones before it, so the scale also doubles the offset: (0 +
    // 10) * 2 = 20. In the other order the offset stays 10.
    a->Translate(10, 0);
    a->Scale(2, 2);
    EXPECT_EQ(Map(a.get(), {0, 0}).x, 20);
    auto b = Identity();
    b->Scale(2, 2);
    b->Translate(10, 0);
    EXPECT_EQ(Map(b.get(), {0, 0}).x, 10);
    auto r = Identity();
    r->Rotate(90);
    const POINT p = Map(r.get(), {100, 0});
    EXPECT_EQ(p.x, 0);
    EXPECT_NEAR(p.y, -100, 1); // up the page; the last unit is the matrices' rounding
    auto s = Identity();
    s->Skew(0, 0);
    tagTRANSFORMMATRIX2D* m = nullptr;
    s->GetMatrix(&m);
    EXPECT_EQ(m->eM11, 1);
    EXPECT_EQ(m->eM21, 0);
    EXPECT_EQ(m->eM12, 0);
    // The zero skew before it left the identity, so this one acts alone: tan 45 = 1 moves x by the
    // full y, from 0 to 100.
    s->Skew(45, 0);
    EXPECT_NEAR(Map(s.get(), {0, 100}).x, 100, 1);
    // QueryInterface: only IUnknown and the transform's own IID.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(IID_IMorTransformPath, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IUnknown, &out), S_OK);
    // A successful QueryInterface added a reference, which has to be given back here.
    static_cast<IUnknown*>(out)->Release();
}

TEST(Transform, OverCallersMatrix)
{
    // Values other than the identity, so that the reset on creation shows.
    tagTRANSFORMMATRIX2D mine{3, 0, 0, 3, 7, 7};
    IMorTransform* t = nullptr;
    ASSERT_EQ(mtCreateTransform(&t, &mine), S_OK);
    EXPECT_EQ(mine.eM11, 1); // reset at once
    EXPECT_EQ(mine.eDx, 0);
    tagTRANSFORMMATRIX2D* m = nullptr;
    t->GetMatrix(&m);
    EXPECT_EQ(m, &mine);
    t->Translate(5, 6);
    EXPECT_EQ(mine.eDx, 5);
    const tagTRANSFORMMATRIX2D twice{2, 0, 0, 2, 0, 0};
    // Multiply appends like the other operations, so the offset 5 is doubled to 10 along with the
    // scale.
    t->Multiply(&twice);
    EXPECT_EQ(mine.eDx, 10);
    t->Reset();
    EXPECT_EQ(mine.eDx, 0);
    t->SetMatrix(&twice);
    EXPECT_EQ(mine.eM22, 2);
    // The count reaches zero here and the transform goes away; the matrix stays with the test,
    // which owns it.
    EXPECT_EQ(t->Release(), 0u);
}

// Runs a path to its end and collects the offset of each step. The limit stops the loop if a path
// fails to report its end.
std::vector<POINT> Moves(IMorTransformPath* path, int limit = 100)
{
    std::vector<POINT> out;
    for (int i = 0; i < limit; ++i) {
        IMorTransform* t = nullptr;
        const HRESULT hr = path->Next(&t);
        if (hr == S_FALSE) {
            EXPECT_EQ(t, nullptr);
            break;
        }
        EXPECT_EQ(hr, S_OK);
        tagTRANSFORMMATRIX2D* m = nullptr;
        t->GetMatrix(&m);
        out.push_back(POINT{static_cast<LONG>(m->eDx), static_cast<LONG>(m->eDy)});
        t->Release();
    }
    return out;
}

bool Same(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

TEST(TransformPath, ArrayCopies)
{
    IMorTransformPath* raw = nullptr;
    ASSERT_EQ(mtGetArrayCopyTransformPath(&raw, 3, 2, 100, 50), S_OK);
    Ptr<IMorTransformPath> path(raw);
    int count = 0;
    path->GetCount(&count);
    EXPECT_EQ(count, 5);
    // Three columns and two rows make six places, the original included, hence five steps. Each
    // offset is measured from the copy before: changing rows goes from (200, 0) to (0, 50), a move
    // of (-200, 50).
    EXPECT_TRUE(Same(Moves(path.get()), {{100, 0}, {100, 0}, {-200, 50}, {100, 0}, {100, 0}}));
    EXPECT_TRUE(Moves(path.get()).empty()); // past the end it keeps answering S_FALSE
    // After a reset the first step is measured from where the last run ended.
    path->Reset();
    const std::vector<POINT> again = Moves(path.get());
    ASSERT_EQ(again.size(), 5u);
    // The last run ended at (200, 50) and the first place is (100, 0), so the move is (-100, -50).
    EXPECT_EQ(again[0].x, -100);
    EXPECT_EQ(again[0].y, -50);

    // A single cell holds nothing but the original, and zero or negative sides make no grid. The
    // path is still created and simply ends at once.
    for (auto grid : {std::pair{1, 1}, std::pair{0, 5}, std::pair{-2, 3}}) {
        ASSERT_EQ(mtGetArrayCopyTransformPath(&raw, grid.first, grid.second, 10, 10), S_OK);
        Ptr<IMorTransformPath> none(raw);
        EXPECT_TRUE(Moves(none.get()).empty());
    }
}

// A curve data record: 68-byte header, then the mega pack.
std::vector<BYTE> CurveRecord(const std::vector<POINT>& pts, int closed)
{
    std::vector<INT> types(pts.size(), MPT_LINE);
    // The last point carries the end mark, so pts must hold at least one point.
    types.back() = MPT_END;
    tagMEGAPLINE line{const_cast<POINT*>(pts.data()), types.data(), static_cast<INT>(pts.size()), closed};
    tagMEGAPPLINE m{&line, 1};
    tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(&m);
    std::vector<BYTE> rec(68 + pack->cbSize);
    // The first word of the record is its whole size, header included; the reader takes the length
    // of the pack from it.
    const DWORD size = static_cast<DWORD>(rec.size()), kind = 54;
    std::memcpy(rec.data(), &size, 4);
    std::memcpy(rec.data() + 4, &kind, 4);
    std::memcpy(rec.data() + 68, pack, pack->cbSize);
    mpplMegaPackFree(pack);
    return rec;
}

TEST(TransformPath, CurveCopies)
{
    // Three places spread evenly over a length of 100 fall at 0, 50 and 100. The start lies on the
    // first place, so the first move is zero and still counts as a step.
    std::vector<BYTE> rec = CurveRecord({{0, 0}, {100, 0}}, 0);
    POINT start{0, 0};
    IMorTransformPath* raw = nullptr;
    ASSERT_EQ(mtGetCurveCopyTransformPath(&raw, &start, 3, 0, 0, rec.data()), S_OK);
    Ptr<IMorTransformPath> path(raw);
    int count = 0;
    path->GetCount(&count);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(Same(Moves(path.get()), {{0, 0}, {50, 0}, {50, 0}}));

    // Turned copies along a closed square: the extra place on the start is not
    // handed out; each step turns by the change of direction.
    std::vector<BYTE> sq = CurveRecord({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, 1);
    // Four copies on a closed curve are spread as five places, and the fifth coincides with the
    // first. The places fall on the corners, one every 1000 units.
    ASSERT_EQ(mtGetCurveCopyTransformPath(&raw, &start, 4, 1, 0, sq.data()), S_OK);
    Ptr<IMorTransformPath> turned(raw);
    std::vector<double> turns;
    for (;;) {
        IMorTransform* t = nullptr;
        if (turned->Next(&t) != S_OK) break;
        tagTRANSFORMMATRIX2D* m = nullptr;
        t->GetMatrix(&m);
        // For a pure turn eM11 is the cosine of the angle: 1 means no turn and 0 a quarter turn.
        turns.push_back(m->eM11);
        t->Release();
    }
    ASSERT_EQ(turns.size(), 4u);
    EXPECT_NEAR(turns[0], 1.0, 1e-6); // first direction: along x, no turn
    EXPECT_NEAR(turns[1], 0.0, 1e-6); // a quarter turn at each corner
    EXPECT_NEAR(turns[2], 0.0, 1e-6);

    // A record whose pack does not validate is refused.
    std::vector<BYTE> bad = rec;
    // A size of 80 leaves 12 bytes after the header, too few for this curve.
    const DWORD small = 80;
    std::memcpy(bad.data(), &small, 4);
    EXPECT_EQ(mtGetCurveCopyTransformPath(&raw, &start, 3, 0, 0, bad.data()), E_INVALIDARG);
    // The pointer left over from the path above, which turned owns, must have been cleared by the
    // refused call.
    EXPECT_EQ(raw, nullptr);
}

TEST(TransformPath, ExpressionSteps)
{
    IMorTransformPath* raw = nullptr;
    // The results are positions and angles, not steps. At step 2 the first text gives 20 mm
    // against 10 mm before, a move of 10 mm, and the angle goes from 15 to 30 degrees. The missing
    // second text leaves y alone.
    ASSERT_EQ(mtGetExpressionTransformPath(&raw, "step*10", nullptr, "step*15", nullptr, nullptr, nullptr, nullptr),
              S_OK);
    Ptr<IMorTransformPath> path(raw);
    int count = 0;
    path->GetCount(&count);
    // The count comes from the variable maxstep, which starts at 20.
    EXPECT_EQ(count, 20);
    int steps = 0;
    for (;;) {
        IMorTransform* t = nullptr;
        const HRESULT hr = path->Next(&t);
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            break;
        }
        ++steps;
        tagTRANSFORMMATRIX2D* m = nullptr;
        t->GetMatrix(&m);
        // 10 mm further each step (the first from lastx 0), turned by 15 degrees.
        EXPECT_NEAR(m->eM11, std::cos(15 * 3.141592653589793 / 180), 1e-9);
        // The move comes first and is then turned with the copy.
        EXPECT_NEAR(std::hypot(m->eDx, m->eDy), 10000, 1e-6);
        t->Release();
    }
    EXPECT_EQ(steps, 20);
}

} // namespace
