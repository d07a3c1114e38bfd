// A font file that a program adds for itself (AddFontResourceExA): its
// tables name the faces the catalog lists, and the face it gives is opened
// for drawing with its metrics read from the same tables. Any file must be
// refused, or give faces whose font measures text and gives glyph outlines
// within the sizes asked for, and go again when removed.
//
// Input: the font file's bytes.
#include "scratch.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 100;

namespace {

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "font_face: %s\n", why);
    std::abort();
}

std::set<std::string> Families(HDC dc)
{
    std::set<std::string> names;
    LOGFONTA any{};
    any.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(
        dc, &any,
        [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM p) -> int {
            reinterpret_cast<std::set<std::string>*>(p)->insert(lf->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&names), 0);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kvfuzz::Scratch scratch;
    static HDC dc = CreateCompatibleDC(nullptr);
    static const std::set<std::string> installed = Families(dc);
    const std::string path = scratch.write("input.ttf", std::string_view(reinterpret_cast<const char*>(data), size));
    if (AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr) <= 0) return 0;
    for (const std::string& face : Families(dc)) {
        if (installed.count(face)) continue;
        LOGFONTA lf{};
        lf.lfHeight = -24;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
        HFONT font = CreateFontIndirectA(&lf);
        if (!font) continue;
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc, &tm) && (tm.tmHeight < 0 || tm.tmHeight > 24 * 64))
            Fail("a height far from the one asked");
        SIZE extent{};
        GetTextExtentPoint32A(dc, "Ag fi", 5, &extent);
        for (const UINT ch : {UINT('A'), UINT('g'), UINT(' ')}) {
            GLYPHMETRICS gm{};
            const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
            const DWORD need = GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, 0, nullptr, &identity);
            if (need == GDI_ERROR || need == 0) continue;
            if (need > (1u << 24)) Fail("an outline larger than any glyph's");
            std::vector<std::uint8_t> outline(need);
            if (GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, need, outline.data(), &identity) != need)
                Fail("the outline's size changed between two calls");
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    if (!RemoveFontResourceExA(path.c_str(), FR_PRIVATE, nullptr)) Fail("an added file could not be removed");
    return 0;
}
