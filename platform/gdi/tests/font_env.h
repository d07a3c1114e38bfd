// The pinned fonts of the text tests: a private fontconfig configuration that
// lists only the DejaVu, Liberation and OCR-B folders (and a folder of fonts
// the tests make), with the metric-compatible aliases; the fontTools oracle;
// a 32-bit DIB section DC to draw into.
#pragma once

#include "win/gdi.h"

#include <string>
#include <vector>

namespace fonttest {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* const kLiberationSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline const char* const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char* const kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const char* const kOcrB = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";
// Liberation Sans without its kern table (its GPOS kerning kept), made by the
// environment as "Kern Free Sans".
const std::string& kernFreeSans();

// Output of a shell command (stdout), run with the private configuration.
std::string run(const std::string& command);
// The fontTools oracle (font_oracle.py) with arguments.
std::string oracle(const std::string& args);
std::vector<std::vector<std::string>> lines(const std::string& text); // split into lines of words

// A memory DC over a top-down 32-bit DIB section filled white.
struct Canvas {
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF at(int x, int y) const;
    // Ink of a pixel drawn black on white: 0 .. 255.
    int ink(int x, int y) const { return 255 - static_cast<int>(at(x, y) & 0xFF); }
    RECT inkBounds() const; // empty when nothing is drawn
    void clear(COLORREF c = 0xFFFFFF);
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
};

// A font selected into a DC for the scope.
struct Selected {
    Selected(HDC dc, const LOGFONTA& lf);
    Selected(HDC dc, const char* face, int height, int weight = FW_NORMAL, BYTE charset = ANSI_CHARSET);
    ~Selected();
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};
LOGFONTA logFont(const char* face, int height, int weight = FW_NORMAL, BYTE charset = ANSI_CHARSET);

} // namespace fonttest
