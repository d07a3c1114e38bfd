// Exhausted memory at every allocation the operations make: result 256, and
// (checked by the leak sanitizer) every buffer obtained so far is released.
#include "test_util.h"

#include <cstdlib>
#include <new>

namespace {
// Requests the operators below may still grant. It counts down while positive and stays at 0, so
// once the budget is used up each request fails until a test puts -1 back.
int g_allocationsLeft = -1; // -1: unlimited

__attribute__((noinline)) void* Allocate(std::size_t n) noexcept
{
    if (g_allocationsLeft == 0) return nullptr;
    if (g_allocationsLeft > 0) --g_allocationsLeft;
    // malloc may return null for size 0, which would look like exhausted memory, so a zero request
    // asks for one byte.
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void Release(void* p) noexcept
{
    std::free(p);
}
} // namespace

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n)) return p;
    // The throwing form may not return null, so a spent budget has to surface here as bad_alloc;
    // the nothrow forms hand the null on.
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace {

using pt_test::Image;
using pt_test::Rgb;

class OutOfMemory : public pt_test::LibraryTest {
protected:
    // Runs op with 0, 1, 2, ... allocations allowed (sparser as the count
    // grows) until it succeeds.
    template <typename Op>
    void Exhaust(Op op)
    {
        int failures = 0;
        // Steps of 1 up to 8 try each early failure point; then they widen, as in 8, 10, 12, 14,
        // 16, 19, which keeps large counts quick.
        for (int allowed = 0; allowed < 100000; allowed += 1 + allowed / 8) {
            g_allocationsLeft = allowed;
            const TQRESULT r = op();
            // Unlimited memory must be back before the checks, since the test framework allocates
            // through these same operators.
            g_allocationsLeft = -1;
            if (r == TQ_OK) {
                // A success with no failure before it would mean that op ran with a budget of 0
                // and so allocated nothing.
                EXPECT_GT(failures, 0);
                return;
            }
            ASSERT_EQ(r, TQ_ERR_MEMORY) << "with " << allowed << " allocations";
            ++failures;
        }
        ADD_FAILURE() << "never succeeded";
    }
};

TEST_F(OutOfMemory, EveryLongOperationReports256)
{
    Image im(96, 72);
    im.Fill([](int x, int y) { return Rgb{40 + x, 60 + y, 90 + pt_test::Noise(x, y, 20)}; });
    for (int k = 0; k < 5; ++k) TqSetParamEasy(k, 3, 0);
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{{0, 8, 0, 0, 0}};
    Exhaust([&] { return TqImageEnhance(&d, &codes); });
    const WORD presets[2] = {0, 3};
    TqPresetRequest req{2, presets};
    Exhaust([&] { return TqPresetEnhance(&d, &req); });
    TqJudgeResult all{};
    Exhaust([&] { return TqAllJudgeScene(&d, &all); });
    DWORD code = 0;
    Exhaust([&] { return TqJudgeScene(1, &code, &d); });
}

TEST_F(OutOfMemory, NoPixelIsWrittenWhenThePlanesCannotBeObtained)
{
    Image im(64, 48, {120, 80, 60});
    // The reference copy needs memory itself, so it is taken before the budget drops to 0.
    const auto before = im.px;
    for (int k = 0; k < 5; ++k) TqSetParamEasy(k, 1, 0);
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{};
    g_allocationsLeft = 0;
    const TQRESULT r = TqImageEnhance(&d, &codes);
    g_allocationsLeft = -1;
    EXPECT_EQ(r, TQ_ERR_MEMORY);
    EXPECT_EQ(im.px, before);
}

} // namespace
