// Measuring and drawing text: 100,000 words through GetTextExtentPoint32A
// beside FreeType's own advance loop over the same words, and a page of text
// laid out by measured words and drawn line by line.
#include "win/gdi.h"
#include "win/dib.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same name is asked of CreateFontA and compared with what the device context reports, so it
// must be spelled as GetTextFaceA returns it.
constexpr const char* kFace = "Liberation Sans";
// FreeType opens this file directly, so it has to hold the same face as kFace, or the two word
// measurements stop being comparable.
constexpr const char* kFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr int kPixels = 16;

// A plain function, not a lambda: the compiler tries to evaluate a constexpr
// initialiser at compile time and spent seconds on these 100,000 strings.
std::vector<std::string> makeWords()
{
    std::vector<std::string> v;
    v.reserve(100000);
    uint32_t seed = 12345;
    const char* letters = "etaoinshrdlucmfwypvbgkqjxzETAOINSHRDLU";
    for (int i = 0; i < 100000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same words in every
        // run. The draws use the bits from 16 up because the low bits of such a generator repeat
        // with short periods.
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 1 to 11. The first step gives seed 3554416254, whose upper half is
        // 54236; 54236 % 11 is 6, so the first word has 7 letters.
        const int len = 1 + static_cast<int>((seed >> 16) % 11);
        std::string s;
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            // 38 is the length of letters, 26 lower-case and 12 upper-case; the two must change
            // together, or the index reaches the terminator and beyond.
            s.push_back(letters[(seed >> 16) % 38]);
        }
        v.push_back(s);
    }
    return v;
}

const std::vector<std::string>& words()
{
    // Built on the first call and shared from then on; the benchmarks call words() before their
    // timed loops so that the building is not measured.
    static const std::vector<std::string> w = makeWords();
    return w;
}

struct TextDc {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ oldBitmap, oldFont;
    HFONT font;
    bool ok;
    TextDc(int w, int h)
    {
        bm = kvGdiCreateTopDownDib(nullptr, w, h, nullptr);
        dc = CreateCompatibleDC(nullptr);
        oldBitmap = SelectObject(dc, bm);
        // A negative height asks for an em of 16 pixels rather than a cell of 16, which matches
        // FT_Set_Pixel_Sizes on the FreeType side.
        font = CreateFontA(-kPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, kFace);
        oldFont = SelectObject(dc, font);
        char name[LF_FACESIZE] = {};
        GetTextFaceA(dc, LF_FACESIZE, name);
        // The font mapper substitutes another face when the requested one is absent, and
        // CreateFontA still succeeds, so only the name of the selected font shows whether it was
        // found.
        ok = std::strcmp(name, kFace) == 0;
    }
    ~TextDc()
    {
        // The original objects go back in first, since a bitmap or font should not be deleted
        // while a device context still has it selected.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

void BM_MeasureWordsGetTextExtentPoint32A(benchmark::State& state)
{
    TextDc t(8, 8);
    if (!t.ok) return state.SkipWithError("Liberation Sans is not installed");
    const auto& w = words();
    for (auto _ : state) {
        long total = 0;
        for (const std::string& s : w) {
            SIZE sz;
            GetTextExtentPoint32A(t.dc, s.data(), static_cast<int>(s.size()), &sz);
            total += sz.cx;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.size()));
}
BENCHMARK(BM_MeasureWordsGetTextExtentPoint32A)->Unit(benchmark::kMillisecond);

void BM_MeasureWordsFreeTypeAdvances(benchmark::State& state)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFile, 0, &face))
        return state.SkipWithError("Liberation Sans is not installed");
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    const auto& w = words();
    for (auto _ : state) {
        long total = 0;
        for (const std::string& s : w)
            for (unsigned char c : s) {
                FT_Fixed adv = 0;
                FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &adv);
                // The advance is in 16.16 fixed point and is rounded to whole pixels for each
                // glyph, not once per word: 8.5 is 0x88000, adding 0x8000 gives 0x90000, and the
                // shift leaves 9.
                total += (adv + 0x8000) >> 16;
            }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_MeasureWordsFreeTypeAdvances)->Unit(benchmark::kMillisecond);

// A page of 800 x 1000 pixels: words measured and broken into lines of
// 760 pixels, each line drawn with TextOutA.
void BM_LayOutAndDrawAPage(benchmark::State& state)
{
    TextDc t(800, 1000);
    if (!t.ok) return state.SkipWithError("Liberation Sans is not installed");
    SetBkMode(t.dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(t.dc, &tm);
    const auto& w = words();
    SIZE space;
    GetTextExtentPoint32A(t.dc, " ", 1, &space);
    int drawnWords = 0;
    for (auto _ : state) {
        int y = 10, x = 0;
        size_t i = 0;
        std::string line;
        while (y + tm.tmHeight < 1000 && i < w.size()) {
            SIZE sz;
            GetTextExtentPoint32A(t.dc, w[i].data(), static_cast<int>(w[i].size()), &sz);
            // A nonzero x means the line already holds a word, so a word wider than 760 still gets
            // a line of its own instead of breaking forever. With x at 700 and a space of 4, a
            // word of 56 fits exactly and one of 57 starts a new line.
            if (x && x + space.cx + sz.cx > 760) {
                TextOutA(t.dc, 20, y, line.data(), static_cast<int>(line.size()));
                y += tm.tmHeight + tm.tmExternalLeading;
                line.clear();
                x = 0;
            }
            if (x) {
                line.push_back(' ');
                x += space.cx;
            }
            line += w[i];
            x += sz.cx;
            ++i;
        }
        // Every pass lays out the same words from the start, so the count of the last pass serves
        // for all of them.
        drawnWords = static_cast<int>(i);
    }
    state.SetItemsProcessed(state.iterations() * drawnWords);
}
BENCHMARK(BM_LayOutAndDrawAPage)->Unit(benchmark::kMillisecond);

} // namespace
