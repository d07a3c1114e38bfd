// What the font files share: the screen DC to measure and enumerate on, font
// enumeration with a closure, the installed test, the character-set table and
// the conversion of characters to the glyph codes of a code page.
#pragma once

#include "kmf/internal/text/font_classes.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user.h"

#include <cstring>

namespace kmf::fonts {

// The calling thread's screen DC; before the library has set the thread up,
// a DC of its own that it gives back when it goes.
class ScreenDC {
public:
    ScreenDC() : m_dc(GetThreadScreenDC())
    {
        if (!m_dc) {
            m_dc = GetDC(nullptr);
            m_owned = m_dc != nullptr;
        }
    }
    ~ScreenDC()
    {
        if (m_owned) ReleaseDC(nullptr, m_dc);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
    bool m_owned = false;
};

// Font types of installed outline fonts, the only ones the fonts use.
inline bool IsOutlineFontType(DWORD type)
{
    return type == DEVICE_FONTTYPE || type == TRUETYPE_FONTTYPE;
}

// EnumFontFamiliesExA / EnumFontFamiliesA with f(elf, ntm, type) -> bool
// (false stops). face null in the second form: one callback per family.
template <class F>
int EnumFontsEx(HDC dc, const LOGFONTA& lf, F&& f)
{
    LOGFONTA copy = lf;
    auto proc = [](const LOGFONTA* font, const TEXTMETRICA* tm, DWORD type, LPARAM param) -> int {
        auto* fn = reinterpret_cast<F*>(param);
        return (*fn)(*reinterpret_cast<const ENUMLOGFONTEXA*>(font), *reinterpret_cast<const NEWTEXTMETRICEXA*>(tm),
                     type)
                   ? 1
                   : 0;
    };
    return EnumFontFamiliesExA(dc, &copy, proc, reinterpret_cast<LPARAM>(&f), 0);
}

template <class F>
int EnumFonts(HDC dc, const char* face, F&& f)
{
    auto proc = [](const LOGFONTA* font, const TEXTMETRICA* tm, DWORD type, LPARAM param) -> int {
        auto* fn = reinterpret_cast<F*>(param);
        return (*fn)(*reinterpret_cast<const ENUMLOGFONTA*>(font), *reinterpret_cast<const NEWTEXTMETRICA*>(tm), type)
                   ? 1
                   : 0;
    };
    return EnumFontFamiliesA(dc, face, proc, reinterpret_cast<LPARAM>(&f));
}

// Installed: a copy of lf with pitch and family 0 enumerates an outline font.
bool IsFontInstalled(const LOGFONTA& lf);

// Copies at most max - 1 bytes of text and a terminating zero.
inline void CopyText(char* out, size_t max, const char* text)
{
    size_t n = 0;
    if (text)
        while (n + 1 < max && text[n]) ++n;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// The rows of the character-set table: Win16 face suffix (null for none),
// character set, string ids of the short name and the name.
struct CharsetNameRow {
    const char* suffix;
    BYTE charset;
    int shortNameId;
    int nameId;
};
extern const CharsetNameRow kCharsetNames[16];

// The glyph code of a character in a code page (KmfGetACPFromCharset): its
// bytes as the ANSI glyph functions take them; false when the code page
// cannot hold it. Code page 0 is the symbol set, whose bytes stand for
// themselves (and for U+F000 + byte).
bool CharToGlyphCode(WCHAR ch, UINT codePage, UINT* code);
// The character has a code of its own in the code page (not the default one).
bool InCodePage(WCHAR ch, UINT codePage);
// The character of one byte of the code page; 0xFFFD when it has none.
WCHAR ByteToChar(BYTE b, UINT codePage);

} // namespace kmf::fonts
