// The test picture, drawn through our own metafile DC as the core's page
// rendering draws: MM_ANISOTROPIC with a window of 10000 x 6000 units over a
// placeable box of 100 x 60 mm, so one logical unit is 0.01 mm.
#pragma once

#include "win/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iepack_test {

inline constexpr double kWidthMm = 100, kHeightMm = 60;
inline constexpr int kWindowX = 10000, kWindowY = 6000;
inline constexpr const char* kText = "Kavren 42";

// What the picture holds, in logical units (0.01 mm from the top-left).
struct Layout {
    POINT lineFrom{1000, 1000}, lineTo{9000, 1000};                 // blue, 0.5 mm wide
    POINT triangle[3] = {{1000, 2000}, {3000, 2000}, {2000, 4000}}; // red, black edge
    RECT ellipse{4000, 2000, 6000, 3500};                           // green, no pen
    POINT textAt{1000, 5000};                                       // baseline start, 6 mm em
    RECT bitmap{7000, 2000, 9000, 4000};                            // 4 x 4 red and yellow checks
    RECT clipped{6500, 4000, 9500, 6000};                           // magenta, clipped to clip
    RECT clip{7000, 4200, 9000, 5500};
};

// The bits of the metafile (no placeable header).
std::vector<uint8_t> PictureBits();
// A metafile file: the placeable header (when asked for) and the bits.
std::string PictureFile(bool placeable = true);
// bits with the 22-byte placeable header of the 100 x 60 mm box in front.
std::string WithPlaceableHeader(const std::vector<uint8_t>& bits);

// Our own rendering of a metafile file: played into a white 32-bit bitmap
// of the frame's size at dpi, as RGB bytes, top row first.
struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};
Raster PlayToRaster(const std::vector<uint8_t>& bits, int dpi);
// A PNG file read back (Qt).
Raster ReadPng(const std::string& path);

// A command's standard output and exit status.
struct CommandRun {
    int status = -1;
    std::string out;
};
CommandRun RunCommand(const std::string& command);
bool HaveProgram(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace iepack_test
