// Windows metafiles written by another writer (libUEMF) for the tests, and
// small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl_test {

struct Shape {
    enum Kind { Rectangle, Ellipse, Triangle } kind;
    int left, top, right, bottom;
    uint32_t rgb; // 0xRRGGBB
};

struct WmfDrawing {
    bool placeable = true;
    float widthInches = 2.54f; // the placeable box at dpi
    float heightInches = 1.27f;
    unsigned dpi = 1000;
    int windowWidth = 2540, windowHeight = 1270;
    bool outlines = false; // each shape framed in its own colour
    std::vector<Shape> shapes;
};

// Writes the metafile; false when the writer failed.
bool WriteWmf(const std::string& path, const WmfDrawing& drawing);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh folder under the test's temporary folder.
std::string TempFolder(const char* name);

} // namespace kvl_test
