// 100,000 words measured through the font object (advances from the glyph
// metrics, in document units, through the stock cache) beside FreeType's
// advance loop over the same words, and a page of text laid out by measured
// and kerned words, beside the same layout from FreeType (the peer rows,
// named <row>_Peer<Name>: see bench/README.md).
#include "kmf/guids.h"
#include "kmf/interfaces/cache.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf/text/style_records.h"
#include "win/com.h"
#include "win/gdi.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFace = "Liberation Sans";
// Must be the file of the face named above, or the two sides would measure different fonts.
constexpr const char* kFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr float kPoints = 12.0f;
// A column of 160 mm and a page of 250 mm, in document units (micrometres).
constexpr long kColumn = 160000;
constexpr long kPage = 250000;

// Words of 1 to 11 ASCII letters, so one byte is one character. The fixed seed gives both sides
// the same list, which is built once and shared.
const std::vector<std::string>& Words()
{
    static const std::vector<std::string> w = [] {
        std::vector<std::string> v;
        v.reserve(100000);
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        const char* letters = "etaoinshrdlucmfwypvbgkqjxzETAOINSHRDLU";
        for (int i = 0; i < 100000; ++i) {
            const int len = 1 + static_cast<int>((next() >> 16) % 11);
            std::string s;
            // The letter string holds 26 lowercase and 12 uppercase letters. The 38 has to follow
            // its length.
            for (int k = 0; k < len; ++k) s.push_back(letters[(next() >> 16) % 38]);
            v.push_back(s);
        }
        return v;
    }();
    return w;
}

// The library started once, with a table and one font style of the face.
struct Library {
    IMorStyleTable* table = nullptr;
    IMorFontStyle* font = nullptr;
    IMorCache* cache = nullptr;
    bool ok = false;
    Library()
    {
        if (FAILED(KmfSetClassOverride(CLSID_CDocUnknown, KMF_FAKES_PATH)) || KmfInit(1, nullptr, nullptr) != 0) return;
        KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                          reinterpret_cast<void**>(&table));
        cache = static_cast<IMorCache*>(KmfGetStockClassObject(CLSID_CGlyphCache, IID_IMorCache));
        if (!table || !cache) return;
        // The buffer is aligned because it is read through a transport header pointer below.
        alignas(8) BYTE record[kFontRecordSize];
        stylePackFont(record, sizeof record, kFace, 0, kPoints, ANSI_CHARSET, -1, -1, -1);
        LONG id = -1;
        IMorStyle* style = nullptr;
        if (FAILED(table->CreateStyle(CLSID_CFontStyle, &id, &style)) || !style) return;
        if (SUCCEEDED(style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record))))
            style->QueryInterface(IID_IMorFontStyle, reinterpret_cast<void**>(&font));
        // The font pointer from QueryInterface carries its own reference, so the style can be
        // released here.
        style->Release();
        // The face name is compared because a font may be there under another name than the one
        // asked for. The benchmarks then skip rather than measure a different face.
        ok = font && std::strcmp(font->GetLogFont()->lfFaceName, kFace) == 0;
    }
    long Advance(unsigned char c) const
    {
        ABC abc{};
        font->GetGlyphMetrics(c, &abc, nullptr, cache);
        // The advance is the left bearing, the black width and the right bearing together. The
        // bearings can be negative, so the unsigned abcB is cast to keep the sum signed: 50 + 600
        // - 20 gives 630.
        return abc.abcA + static_cast<long>(abc.abcB) + abc.abcC;
    }
    long Kerning(unsigned char a, unsigned char b) const
    {
        // Starts at zero, so a pair for which nothing is written adds nothing to the width.
        int amount = 0;
        font->GetKerning(a, b, &amount, cache);
        return amount;
    }
};

Library& Started()
{
    static Library library;
    return library;
}

// FreeType at the font object's measuring height, scaled to document units.
struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    double scale = 0;
    bool ok = false;
    FreeType()
    {
        // A failure at either step leaves ok false, and the destructor frees only what was opened.
        if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFile, 0, &face)) return;
        FT_Set_Pixel_Sizes(face, 0, FONTSTYLE_MEASURE_HEIGHT);
        // Turns 16.16 pixel advances into micrometres: the division by 65536 removes the fraction
        // bits, and the rest maps the pixel height to 12 points. A full em becomes 12 * 25400 /
        // 72, about 4233, and an advance of half an em rounds to 2117.
        scale = kPoints * 25400.0 / (FONTSTYLE_MEASURE_HEIGHT * 72.0) / 65536.0;
        ok = true;
    }
    ~FreeType()
    {
        // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
        // library.
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    long Advance(unsigned char c) const
    {
        FT_Fixed adv = 0;
        FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &adv);
        return static_cast<long>(adv * scale + 0.5);
    }
    long Kerning(unsigned char a, unsigned char b) const
    {
        FT_Vector v{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNFITTED, &v);
        // Kerning comes in 26.6 pixels, so multiplying by 1024 brings it to the 16.16 form that
        // scale expects. The cast cuts toward zero, where Advance rounds to nearest.
        return static_cast<long>(v.x * 1024 * scale);
    }
};

// Both Library and FreeType offer the same Advance, so this one loop times them alike. It leaves
// out kerning.
template <class Font>
long MeasureWords(const Font& font)
{
    long total = 0;
    for (const std::string& s : Words())
        for (unsigned char c : s) total += font.Advance(c);
    return total;
}

// Words of the list, kerned within each, broken into lines of the column
// until the page is full; the number of words placed.
template <class Font>
int LayOutPage(const Font& font, long lineHeight)
{
    // Measured once, since the space is not kerned against the words beside it.
    const long space = font.Advance(' ');
    const auto& w = Words();
    long x = 0, y = lineHeight;
    size_t i = 0;
    for (; i < w.size(); ++i) {
        long width = 0;
        const std::string& s = w[i];
        for (size_t k = 0; k < s.size(); ++k) {
            width += font.Advance(static_cast<unsigned char>(s[k]));
            if (k) width += font.Kerning(static_cast<unsigned char>(s[k - 1]), static_cast<unsigned char>(s[k]));
        }
        // The test on x lets the first word of a line stand even if it is wider than the column.
        // With x at 150000, a space of 1200 and a word of 9000, the sum is 160200, so the word
        // starts a new line.
        if (x && x + space + width > kColumn) {
            y += lineHeight;
            // Leaving here keeps i at the first word that found no room, which makes it the number
            // of words placed.
            if (y > kPage) break;
            x = 0;
        }
        x += (x ? space : 0) + width;
    }
    return static_cast<int>(i);
}

// About 5080 units, 1.2 times the size of 12 points. A page of 250000 holds 49 such lines.
constexpr long kLineHeight = static_cast<long>(kPoints * 1.2 * 25400 / 72);

void BM_MeasureWordsFontObject(benchmark::State& state)
{
    const Library& lib = Started();
    if (!lib.ok) return state.SkipWithError("the library or Liberation Sans is not available");
    for (auto _ : state) benchmark::DoNotOptimize(MeasureWords(lib));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words().size()));
}
BENCHMARK(BM_MeasureWordsFontObject)->Unit(benchmark::kMillisecond);

void BM_MeasureWordsFontObject_PeerFreeTypeAdvances(benchmark::State& state)
{
    // Opened outside the loop, so loading the font file is not timed.
    const FreeType ft;
    if (!ft.ok) return state.SkipWithError("Liberation Sans is not installed");
    for (auto _ : state) benchmark::DoNotOptimize(MeasureWords(ft));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words().size()));
}
BENCHMARK(BM_MeasureWordsFontObject_PeerFreeTypeAdvances)->Unit(benchmark::kMillisecond);

void BM_LayOutAPageFontObject(benchmark::State& state)
{
    const Library& lib = Started();
    if (!lib.ok) return state.SkipWithError("the library or Liberation Sans is not available");
    int placed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(placed = LayOutPage(lib, kLineHeight));
    // Items are the words placed in a pass, so the rates stay comparable even if the two sides fit
    // different numbers on the page.
    state.SetItemsProcessed(state.iterations() * placed);
}
BENCHMARK(BM_LayOutAPageFontObject)->Unit(benchmark::kMillisecond);

void BM_LayOutAPageFontObject_PeerFreeType(benchmark::State& state)
{
    const FreeType ft;
    if (!ft.ok) return state.SkipWithError("Liberation Sans is not installed");
    int placed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(placed = LayOutPage(ft, kLineHeight));
    state.SetItemsProcessed(state.iterations() * placed);
}
BENCHMARK(BM_LayOutAPageFontObject_PeerFreeType)->Unit(benchmark::kMillisecond);

} // namespace
