// What the font tests share: the pinned fonts (a private fontconfig
// configuration with the DejaVu and Liberation folders, a Type 1 text face
// and a Type 1 symbol face, and the metric-compatible aliases), the library
// started with its own font service and system font provider (only the
// document, whose subsystem comes later, stands in), and the independent
// oracles: FreeType, fontTools, fc-list and GNU diff.
#pragma once

#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "win/gdi.h"

#include <string>
#include <utility>
#include <vector>

namespace fonts_test {

inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* const kLiberationSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline const char* const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline const char* const kSymbolsType1 = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";
// A face outside the pinned folders, for installing at run time.
inline const char* const kOcrB = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

// The private configuration's file, for child processes and fc-list.
const std::string& FontConfigFile();
// Output (stdout) of a shell command run with the private configuration.
std::string Run(const std::string& command);
// The fontTools oracle (glyf_contours.py) with arguments.
std::string Oracle(const std::string& args);
// Whitespace-separated words of each non-empty line.
std::vector<std::vector<std::string>> Lines(const std::string& text);

// Insertions and deletions that turn a into b, as GNU diff's minimal edit
// script over one byte per line counts them.
long DiffEditCount(const std::string& a, const std::string& b);
// The same of many pairs at once (-1 where diff did not run).
std::vector<long> DiffEditCounts(const std::vector<std::pair<std::string, std::string>>& pairs);

// The library's stock font service (a reference for the caller).
IMorFontService* StockFontService();
// A new style table.
IMorStyleTable* NewTable();

// A font style of a table made from a font record; its font object, with a
// reference, or null.
IMorFontStyle* MakeFont(IMorStyleTable* table, const char* face, float size, DWORD flags = 0, BYTE charset = 0,
                        LONG* id = nullptr);

// The pinned fonts read directly with FreeType at the measuring height.
struct FreeTypeFace {
    explicit FreeTypeFace(const char* file, int pixels = FONTSTYLE_MEASURE_HEIGHT);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    int UnitsPerEm() const;
    // Unscaled values (font units).
    int Advance(unsigned ch) const;
    int Kerning(unsigned first, unsigned second) const;
    int WinAscent() const;
    int WinDescent() const;
    void* library = nullptr;
    void* face = nullptr;
};

} // namespace fonts_test
