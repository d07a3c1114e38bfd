// The template's pages, layers and objects as the component keeps them, and
// the reader of the template text.
#pragma once

#include "kmeprint/layout_template.h"

#include <memory>
#include <string>
#include <vector>

namespace kmeprint {

enum class ObjectKind { rect, text, frame, picture };

struct LayoutLayer;

struct LayoutObject {
    ObjectKind kind = ObjectKind::rect;
    std::string name;
    double left = 0, top = 0, right = 0, bottom = 0;
    TemplateTextSettings settings{};
    std::string text;
    HBITMAP bitmap = nullptr; // a picture's, owned
    int line = 0, fill = 0, shadow = 0;
    LayoutLayer* layer = nullptr; // null: not placed (or removed)
};

struct LayoutLayer {
    std::string name;
    int page = 0;
    INT flags[3] = {1, 0, 1};
    std::vector<LayoutObject*> objects;
};

struct LayoutPage {
    int number = 0;
    double width = 0, height = 0;
    std::vector<std::unique_ptr<LayoutLayer>> layers;
    LayoutLayer* layer(const std::string& name) const;
};

struct LayoutModel {
    std::vector<std::unique_ptr<LayoutPage>> pages;
    // Every object ever made, so that handles stay valid until the end.
    std::vector<std::unique_ptr<LayoutObject>> objects;
    ~LayoutModel();
    LayoutPage* page(int number) const;
};

// Limits of the text form.
inline constexpr size_t kMaxLayoutBytes = 4u << 20;
inline constexpr size_t kMaxLayoutLine = 512;
inline constexpr int kMaxLayoutPages = 64;
inline constexpr size_t kMaxLayoutObjects = 50000;
inline constexpr double kMaxLayoutLength = 200000; // two metres

// Reads the template text into model; FALSE (and *errorLine) on any fault.
bool ReadLayout(const char* text, size_t size, LayoutModel* model, int* errorLine);

// Draws a page with its box (left, top, right, bottom in template units)
// mapped onto the device rectangle dest; preview adds the paper and the cell
// outlines.
void DrawLayoutPage(HDC dc, const LayoutPage& page, const double box[4], const RECT& dest, bool preview);

} // namespace kmeprint
