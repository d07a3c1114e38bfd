// PDF and EPS through cairo's PDF and PostScript surfaces: user units are
// millimetres, text is real text in the faces fontconfig matches, bitmaps
// are images.
#pragma once

#include "canvas.h"
#include "output.h"

#include <map>
#include <memory>
#include <tuple>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace iepack {

class CairoCanvas final : public Canvas {
public:
    enum class Kind { Pdf, Eps };
    CairoCanvas(Kind kind, Output& out);
    ~CairoCanvas() override;

    bool begin(double width, double height) override;
    void setClip(const Clip& clip) override;
    void figures(const std::vector<Figure>& figs, const Brush* fill, bool evenOdd, const Pen* pen) override;
    void ellipse(const RectD& box, const Brush* fill, const Pen* pen) override;
    void text(const TextRun& run) override;
    void image(const RectD& dest, const Image& img) override;
    bool finish() override;

private:
    void paint(const Brush* fill, bool evenOdd, const Pen* pen);
    void hatch(const Brush& b);
    cairo_font_face_t* face(const Font& f);

    Kind kind_;
    Output& out_;
    // EPS: held until its bounding box is set to the page.
    StringOutput held_;
    double widthPt_ = 0, heightPt_ = 0;
    bool failed_ = false;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> faces_;
};

} // namespace iepack
