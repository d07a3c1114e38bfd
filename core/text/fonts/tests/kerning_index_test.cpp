// The kerning index against the scan the font object made before it:
// random blocks with repeated pairs give the first entry's amount, asked
// once (scanned) and again (sorted); a block freed and made again at the
// same place is read afresh.
#include "../kerning_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The font object's lookup as it was: the first matching entry.
HRESULT ReferenceKerning(const tagKERNINGDATA* kerning, WCHAR first, WCHAR second, int* amount)
{
    if (amount) *amount = 0;
    HRESULT hr = S_FALSE;
    for (INT i = 0; kerning && i < kerning->count; ++i)
        if (kerning->pairs[i].first == first && kerning->pairs[i].second == second) {
            if (amount) *amount = kerning->pairs[i].amount;
            hr = S_OK;
            break;
        }
    return hr;
}

struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
};

TEST(KerningIndex, AnswersAsTheScanOfTheFirstEntries)
{
    Lcg r{99};
    kmf::fonts::KerningIndex index;
    std::vector<tagKERNINGPAIR> pairs;
    tagKERNINGDATA block{0, nullptr};
    for (int round = 0; round < 60; ++round) {
        // Few characters, so that pairs repeat with other amounts.
        const int count = int(r.Next() % 400);
        const uint32_t span = 3 + r.Next() % 30;
        pairs.assign(size_t(count), tagKERNINGPAIR{});
        for (tagKERNINGPAIR& p : pairs)
            p = {WCHAR(u'A' + r.Next() % span), WCHAR(u'A' + r.Next() % span), int(r.Next() % 200) - 100};
        // The same place for every block: each is freed before the next.
        block.count = count;
        block.pairs = count ? pairs.data() : nullptr;
        for (int ask = 0; ask < 3; ++ask)
            for (uint32_t a = 0; a < span + 2; ++a)
                for (uint32_t b = 0; b < span + 2; b += 1 + ask) {
                    const WCHAR first = WCHAR(u'A' + a), second = WCHAR(u'A' + b);
                    int want = 7, got = 7;
                    const HRESULT expected = ReferenceKerning(&block, first, second, &want);
                    ASSERT_EQ(index.Find(&block, first, second, &got), expected) << round << ' ' << a << ' ' << b;
                    ASSERT_EQ(got, want);
                    EXPECT_EQ(index.Find(&block, first, second, nullptr), expected);
                }
        index.Forget(&block);
    }
    int amount = 7;
    EXPECT_EQ(index.Find(nullptr, u'A', u'V', &amount), S_FALSE);
    EXPECT_EQ(amount, 0);
}

} // namespace
