/*
 * Drives the glyph cache with fake font clients that count the references, outlines and blocks
 * held from them. The tests fill the cache to its limits of 16 clients and 64 glyphs per client,
 * then check what is evicted, what a lock protects and when a request is served uncached. A
 * counter takes the place of the clock, so the order of use does not depend on real time. Locks
 * must be given back before TearDown, which releases the cache and expects the clients' counts to
 * be 0.
 */
#include "kmf/interfaces/cache.h"
#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/guids.h"

#include "fake_font_client.h"
#include "glyph_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DWORD g_tick = 0;
// Each reading is one higher than the last, so two uses never share a time stamp.
DWORD Clock()
{
    return ++g_tick;
}

class GlyphCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_tick = 1000;
        IUnknown* object = kmf::NewGlyphCache(&Clock);
        // This reference is the one that TearDown gives back.
        ASSERT_EQ(object->QueryInterface(IID_IMorCache, reinterpret_cast<void**>(&cache)), S_OK);
    }
    void TearDown() override
    {
        cache->Release();
        // Everything the cache held is given back.
        for (FakeFontClient& c : clients) {
            EXPECT_EQ(c.refs, 0);
            EXPECT_EQ(c.outlines, 0);
            EXPECT_EQ(c.blocks, 0);
        }
    }
    IMorCache* cache = nullptr;
    // One client more than the cache has slots. The cache keeps pointers to the elements, so the
    // vector must not be resized during a test.
    std::vector<FakeFontClient> clients = std::vector<FakeFontClient>(17);
};

TEST_F(GlyphCacheTest, BoxesCachedAndUncached)
{
    FakeFontClient& font = clients[0];
    // A positive side bearing widens the box on its side, a negative one leaves it alone. With A 3
    // and C -2, 'a' spans -3 to 10; with A -1 and C 2, 'b' spans 0 to 12. Both passes must agree,
    // with the cache on and off.
    font.widths['a'] = ABC{3, 10, -2};
    font.widths['b'] = ABC{-1, 10, 2};
    for (int enabled : {1, 0}) {
        SCOPED_TRACE(enabled);
        cache->SetEnabled(enabled);
        int widths[3] = {};
        int box[4] = {};
        ASSERT_EQ(cache->GetGlyphInfo('a', &font, widths, box), S_OK);
        EXPECT_EQ(widths[0], 3);
        EXPECT_EQ(widths[1], 10);
        EXPECT_EQ(widths[2], -2);
        EXPECT_EQ(box[0], -3);
        EXPECT_EQ(box[1], -850);
        EXPECT_EQ(box[2], 10);
        EXPECT_EQ(box[3], 200);
        ASSERT_EQ(cache->GetGlyphInfo('b', &font, nullptr, box), S_OK);
        EXPECT_EQ(box[0], 0);
        EXPECT_EQ(box[2], 12);
    }
    // The uncached path leaves the client's count alone.
    cache->Clear();
    EXPECT_EQ(font.refs, 0);
}

TEST_F(GlyphCacheTest, RepeatedQueriesAreServedFromTheCache)
{
    FakeFontClient& font = clients[0];
    int box[4];
    cache->GetGlyphInfo('x', &font, nullptr, box);
    tagMEGAPPLINE* outline = nullptr;
    DWORD handle = 0;
    ASSERT_EQ(cache->LockGlyph('x', &font, &outline, &handle), S_OK);
    // The box query already fetched the glyph and the metrics, so the lock asks the client for
    // neither.
    EXPECT_EQ(font.glyphCalls, 1);
    EXPECT_EQ(font.metricsCalls, 1);
    EXPECT_EQ(handle, 0u); // slot 0, entry 0
    ASSERT_NE(outline, nullptr);
    // The fake puts the character code in nLines, which shows whose outline came back.
    EXPECT_EQ(outline->nLines, 'x');
    EXPECT_EQ(font.refs, 1); // the slot's reference
    cache->UnlockGlyph(&font, handle, outline);
    EXPECT_EQ(cache->RemoveClient(&font), S_OK);
    // S_FALSE says that the client has no slot any more.
    EXPECT_EQ(cache->RemoveClient(&font), S_FALSE);
}

TEST_F(GlyphCacheTest, SeventeenthClientEvictsLeastRecentlyUsedUnlocked)
{
    int box[4];
    // Fills all sixteen slots in index order, so client 0 has the earliest stamp.
    for (int i = 0; i < 16; ++i) cache->GetGlyphInfo('a', &clients[i], nullptr, box);
    // Client 0 is the oldest but locked; client 1 is the oldest unlocked.
    tagMEGAPPLINE* outline = nullptr;
    DWORD handle = 0;
    ASSERT_EQ(cache->LockGlyph('a', &clients[0], &outline, &handle), S_OK);
    g_tick -= 100; // keep client 0's touch from being the newest
    cache->GetGlyphInfo('a', &clients[16], nullptr, box);
    // Eviction gives back both the reference and the blocks of the client.
    EXPECT_EQ(clients[1].refs, 0);
    EXPECT_EQ(clients[1].blocks, 0);
    EXPECT_EQ(clients[0].refs, 1);
    EXPECT_EQ(clients[16].refs, 1);
    cache->UnlockGlyph(&clients[0], handle, outline);
}

TEST_F(GlyphCacheTest, AllClientsLockedServesUncached)
{
    std::vector<DWORD> handles(16);
    std::vector<tagMEGAPPLINE*> outlines(16);
    // A glyph lock also holds the slot of its client, so after this loop no slot can be evicted.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(cache->LockGlyph('q', &clients[i], &outlines[i], &handles[i]), S_OK);
    FakeFontClient& extra = clients[16];
    tagMEGAPPLINE* outline = nullptr;
    DWORD handle = 0;
    ASSERT_EQ(cache->LockGlyph('q', &extra, &outline, &handle), S_OK);
    EXPECT_EQ(handle, CACHE_UNCACHED_GLYPH);
    ASSERT_NE(outline, nullptr);
    // The uncached copy keeps its own reference to the client until the unlock.
    EXPECT_EQ(extra.refs, 1);
    EXPECT_EQ(extra.outlines, 1);
    // The uncached handle is the same constant for all such copies, so the outline pointer has to
    // tell which one to free.
    cache->UnlockGlyph(&extra, handle, outline);
    EXPECT_EQ(extra.refs, 0);
    EXPECT_EQ(extra.outlines, 0);
    // Metrics locks take the same path.
    OUTLINETEXTMETRICA* metrics = nullptr;
    TEXTMETRICA* tm = nullptr;
    void* mh = nullptr;
    ASSERT_EQ(cache->LockMetrics(&extra, &tm, nullptr, &metrics, &mh), S_OK);
    ASSERT_NE(metrics, nullptr);
    // The text metrics are part of the outline metrics block, not a second copy.
    EXPECT_EQ(tm, &metrics->otmTextMetrics);
    EXPECT_EQ(extra.refs, 1);
    EXPECT_EQ(cache->UnlockMetrics(&extra, mh), S_OK);
    EXPECT_EQ(extra.refs, 0);
    for (int i = 0; i < 16; ++i) cache->UnlockGlyph(&clients[i], handles[i], outlines[i]);
}

TEST_F(GlyphCacheTest, SixtyFifthGlyphEvictsLeastRecentlyUsedUnlocked)
{
    FakeFontClient& font = clients[0];
    tagMEGAPPLINE* first = nullptr;
    DWORD firstHandle = 0;
    ASSERT_EQ(cache->LockGlyph(100, &font, &first, &firstHandle), S_OK);
    int box[4];
    // Characters 101 to 163 are 63 glyphs; with the locked 100 they fill the 64 entries.
    for (WCHAR ch = 101; ch < 164; ++ch) cache->GetGlyphInfo(ch, &font, nullptr, box);
    EXPECT_EQ(font.outlines, 64);
    g_tick -= 1000;
    // 164 evicts 101 (100 is older but locked), then 101 comes back uncached-free.
    cache->GetGlyphInfo(164, &font, nullptr, box);
    EXPECT_EQ(font.outlines, 64);
    // Comparing glyphCalls before and after a query tells a hit from a miss: a hit leaves it
    // unchanged, a miss adds one.
    const int calls = font.glyphCalls;
    cache->GetGlyphInfo(100, &font, nullptr, box);
    EXPECT_EQ(font.glyphCalls, calls); // still cached
    cache->GetGlyphInfo(101, &font, nullptr, box);
    EXPECT_EQ(font.glyphCalls, calls + 1); // was evicted
    cache->UnlockGlyph(&font, firstHandle, first);

    // Every entry locked: a new character is served uncached.
    std::vector<DWORD> handles;
    std::vector<tagMEGAPPLINE*> outlines;
    // Sixty-four new characters, each kept locked, push out all earlier entries. This works only
    // because 100 was unlocked just before.
    for (WCHAR ch = 200; ch < 264; ++ch) {
        tagMEGAPPLINE* o = nullptr;
        DWORD h = 0;
        ASSERT_EQ(cache->LockGlyph(ch, &font, &o, &h), S_OK);
        EXPECT_NE(h, CACHE_UNCACHED_GLYPH);
        handles.push_back(h);
        outlines.push_back(o);
    }
    tagMEGAPPLINE* o = nullptr;
    DWORD h = 0;
    ASSERT_EQ(cache->LockGlyph(300, &font, &o, &h), S_OK);
    EXPECT_EQ(h, CACHE_UNCACHED_GLYPH);
    EXPECT_EQ(o->nLines, 300);
    cache->UnlockGlyph(&font, h, o);
    // Without these unlocks the outlines would still be counted when TearDown checks them.
    for (size_t i = 0; i < handles.size(); ++i) cache->UnlockGlyph(&font, handles[i], outlines[i]);
}

TEST_F(GlyphCacheTest, DisabledCacheHandsOutUncachedCopies)
{
    FakeFontClient& font = clients[0];
    cache->SetEnabled(0);
    tagMEGAPPLINE* outline = nullptr;
    DWORD handle = 0;
    ASSERT_EQ(cache->LockGlyph('z', &font, &outline, &handle), S_OK);
    EXPECT_EQ(handle, CACHE_UNCACHED_GLYPH);
    // With the cache off the outline lives only from lock to unlock, and no reference stays
    // behind.
    EXPECT_EQ(font.outlines, 1);
    cache->UnlockGlyph(&font, handle, outline);
    EXPECT_EQ(font.outlines, 0);
    EXPECT_EQ(font.refs, 0);
}

TEST_F(GlyphCacheTest, FailuresOfTheClient)
{
    FakeFontClient& font = clients[0];
    font.failGlyphs.insert('!');
    int widths[3];
    EXPECT_EQ(cache->GetGlyphInfo('!', &font, widths, nullptr), E_OUTOFMEMORY);
    // Starts as a non-null value to show that a failed lock clears the pointer.
    tagMEGAPPLINE* outline = reinterpret_cast<tagMEGAPPLINE*>(1);
    DWORD handle = 0;
    EXPECT_EQ(cache->LockGlyph('!', &font, &outline, &handle), E_OUTOFMEMORY);
    EXPECT_EQ(outline, nullptr);
    EXPECT_EQ(font.outlines, 0);

    // A client without metrics gets no slot: it is served uncached and
    // holds no reference of the cache.
    FakeFontClient& bare = clients[1];
    bare.failMetrics = true;
    // The widths need no metrics, so this succeeds, while the same query for a box fails below.
    EXPECT_EQ(cache->GetGlyphInfo('a', &bare, widths, nullptr), S_OK);
    EXPECT_EQ(widths[1], 10);
    EXPECT_EQ(bare.refs, 0);
    int box[4];
    EXPECT_EQ(cache->GetGlyphInfo('a', &bare, nullptr, box), E_FAIL);
    ASSERT_EQ(cache->LockGlyph('a', &bare, &outline, &handle), S_OK);
    EXPECT_EQ(handle, CACHE_UNCACHED_GLYPH);
    cache->UnlockGlyph(&bare, handle, outline);
    void* mh = reinterpret_cast<void*>(1);
    // The failed lock still returns a handle, which has to be unlocked like any other to bring the
    // client's count back to 0.
    EXPECT_EQ(cache->LockMetrics(&bare, nullptr, nullptr, nullptr, &mh), E_FAIL);
    ASSERT_NE(mh, nullptr);
    EXPECT_EQ(cache->UnlockMetrics(&bare, mh), S_OK);
    EXPECT_EQ(bare.refs, 0);
    EXPECT_EQ(cache->UnlockMetrics(&bare, nullptr), E_INVALIDARG);
}

TEST_F(GlyphCacheTest, CachedMetricsLock)
{
    FakeFontClient& font = clients[0];
    TEXTMETRICA* tm = nullptr;
    tagKERNINGDATA* kerning = nullptr;
    OUTLINETEXTMETRICA* metrics = nullptr;
    void* handle = nullptr;
    ASSERT_EQ(cache->LockMetrics(&font, &tm, &kerning, &metrics, &handle), S_OK);
    ASSERT_NE(metrics, nullptr);
    EXPECT_NE(kerning, nullptr);
    EXPECT_EQ(tm, &metrics->otmTextMetrics);
    EXPECT_EQ(metrics->otmMacAscent, 800);
    // A locked client is not evicted by sixteen newer ones.
    int box[4];
    // Clients 1 to 15 take the free slots. Client 16 then needs one, and the oldest unlocked is
    // client 1, since client 0 is locked.
    for (int i = 1; i < 17; ++i) cache->GetGlyphInfo('a', &clients[i], nullptr, box);
    EXPECT_EQ(font.refs, 1);
    EXPECT_EQ(clients[1].refs, 0);
    cache->UnlockMetrics(&font, handle);
    cache->Clear();
    for (FakeFontClient& c : clients) EXPECT_EQ(c.refs, 0);
}

// A client removed (its font changed) while another thread holds its
// metrics or a glyph keeps them until the last lock goes; a request
// meanwhile gets a slot of fresh blocks, not the removed one.
TEST_F(GlyphCacheTest, AClientRemovedWhileLockedKeepsItsBlocksUntilTheLastUnlock)
{
    FakeFontClient& font = clients[0];
    OUTLINETEXTMETRICA* metrics = nullptr;
    void* handle = nullptr;
    ASSERT_EQ(cache->LockMetrics(&font, nullptr, nullptr, &metrics, &handle), S_OK);
    tagMEGAPPLINE* outline = nullptr;
    DWORD glyph = 0;
    ASSERT_EQ(cache->LockGlyph('x', &font, &outline, &glyph), S_OK);
    // Counts with one slot in use; the checks below measure against them.
    const int blocks = font.blocks, outlines = font.outlines;
    EXPECT_EQ(cache->RemoveClient(&font), S_OK);
    EXPECT_EQ(font.blocks, blocks);
    EXPECT_EQ(font.outlines, outlines);
    EXPECT_EQ(metrics->otmMacAscent, 800);
    EXPECT_EQ(outline->nLines, 'x');
    // The removed slot still exists for its locks but is no longer found by client.
    EXPECT_EQ(cache->RemoveClient(&font), S_FALSE); // removed already

    // Asked again, the client is measured afresh.
    const int made = font.metricsCalls;
    OUTLINETEXTMETRICA* fresh = nullptr;
    void* second = nullptr;
    ASSERT_EQ(cache->LockMetrics(&font, nullptr, nullptr, &fresh, &second), S_OK);
    EXPECT_EQ(font.metricsCalls, made + 1);
    // A different address shows that the old block was not handed out again while it is still
    // locked.
    EXPECT_NE(fresh, metrics);
    cache->UnlockMetrics(&font, second);
    const int both = font.blocks; // the removed slot's and the fresh one's

    // The glyph's unlock leaves the metrics lock; the last unlock frees.
    cache->UnlockGlyph(&font, glyph, outline);
    EXPECT_EQ(font.blocks, both);
    EXPECT_EQ(metrics->otmMacAscent, 800);
    cache->UnlockMetrics(&font, handle);
    // Only the removed slot's blocks go; the fresh slot stays cached until Clear.
    EXPECT_EQ(font.blocks, both - blocks);
    EXPECT_EQ(font.outlines, outlines - 1);
    cache->Clear();
    EXPECT_EQ(font.blocks, 0);
    EXPECT_EQ(font.refs, 0);
}

} // namespace
