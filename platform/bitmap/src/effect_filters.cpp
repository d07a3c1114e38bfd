// The filters among the effects: focus, soften, emboss and contours. Each
// output row is made from a window of rows around it (edge pixels repeated),
// so memory stays a few rows however large the picture.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "effects.h"
#include "pixels.h"

namespace kbl {
namespace {

// Rows made one at a time from the picture's rows and kept while the window
// of 2 * reach + 1 rows around the output row needs them; rows outside the
// picture are its edge rows.
template <class T>
class RowWindow {
public:
    using Make = std::function<void(int y, T* row)>;
    RowWindow(int height, int reach, size_t length, Make make)
        : m_height(height), m_slots(2 * reach + 1), m_length(length), m_rows(static_cast<size_t>(m_slots) * length),
          m_held(static_cast<size_t>(m_slots), -1), m_make(std::move(make))
    {}
    const T* Row(int y)
    {
        y = Clamp(y, 0, m_height - 1);
        const size_t slot = static_cast<size_t>(y % m_slots);
        T* row = m_rows.data() + slot * m_length;
        if (m_held[slot] != y) {
            m_make(y, row);
            m_held[slot] = y;
        }
        return row;
    }

private:
    int m_height, m_slots;
    size_t m_length;
    std::vector<T> m_rows;
    std::vector<int> m_held;
    Make m_make;
};

BYTE ToByte(double v)
{
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<BYTE>(v + 0.5);
}

// The picture's rows in blue, green, red order.
class SourceRows {
public:
    explicit SourceRows(const Image& image) : m_image(image), m_row(static_cast<size_t>(image.width) * 3) {}
    const BYTE* Row(int y)
    {
        RowToBgr(m_image, y, m_row.data());
        return m_row.data();
    }

private:
    const Image& m_image;
    std::vector<BYTE> m_row;
};

// A Gaussian blur of sigma pixels, out(y, source row, blurred row) for each
// row in turn. The kernel reaches three sigmas.
void Gaussian(const Image& image, double sigma, const std::function<void(int, const BYTE*, const float*)>& out)
{
    const int w = image.width, reach = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> weights(static_cast<size_t>(2 * reach + 1));
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i)
        sum += weights[static_cast<size_t>(i + reach)] = static_cast<float>(std::exp(-i * i / (2.0 * sigma * sigma)));
    for (float& f : weights) f = static_cast<float>(f / sum);
    SourceRows source(image);
    // The row with its edge pixels repeated `reach` times on each side.
    std::vector<float> padded(static_cast<size_t>(w + 2 * reach) * 3);
    RowWindow<float> across(image.height, reach, static_cast<size_t>(w) * 3, [&](int y, float* row) {
        const BYTE* p = source.Row(y);
        for (int x = -reach; x < w + reach; ++x)
            for (int k = 0; k < 3; ++k)
                padded[static_cast<size_t>(3 * (x + reach) + k)] = p[3 * Clamp(x, 0, w - 1) + k];
        for (int i = 0; i < 3 * w; ++i) {
            float s = 0.0f;
            for (int j = 0; j <= 2 * reach; ++j)
                s += weights[static_cast<size_t>(j)] * padded[static_cast<size_t>(i + 3 * j)];
            row[i] = s;
        }
    });
    std::vector<float> blurred(static_cast<size_t>(w) * 3);
    SourceRows own(image);
    for (int y = 0; y < image.height; ++y) {
        std::fill(blurred.begin(), blurred.end(), 0.0f);
        for (int j = -reach; j <= reach; ++j) {
            const float weight = weights[static_cast<size_t>(j + reach)];
            const float* row = across.Row(y + j);
            for (size_t i = 0; i < blurred.size(); ++i) blurred[i] += weight * row[i];
        }
        out(y, own.Row(y), blurred.data());
    }
}

// Grey relief: the diagonal Sobel derivative of the grey, toward the bottom
// right, so edges facing the top left light up.
void Emboss(const Image& image, int depth, const std::function<void(int, const BYTE*)>& out)
{
    const int w = image.width;
    SourceRows source(image);
    RowWindow<double> grey(image.height, 1, static_cast<size_t>(w), [&](int y, double* row) {
        const BYTE* p = source.Row(y);
        for (int x = 0; x < w; ++x) row[x] = 0.299 * p[3 * x + 2] + 0.587 * p[3 * x + 1] + 0.114 * p[3 * x];
    });
    std::vector<BYTE> line(static_cast<size_t>(w) * 3);
    for (int y = 0; y < image.height; ++y) {
        const double *above = grey.Row(y - 1), *here = grey.Row(y), *below = grey.Row(y + 1);
        for (int x = 0; x < w; ++x) {
            const int l = std::max(0, x - 1), r = std::min(w - 1, x + 1);
            const double relief = (2.0 * (below[r] - above[l]) + below[x] - above[x] + here[r] - here[l]) / 4.0;
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = ToByte(128.0 + depth * relief);
        }
        out(y, line.data());
    }
}

// Each channel's excess over the mean of the square of side 2 * radius + 1
// around it, times the square's pixel count.
void Contours(const Image& image, int radius, const std::function<void(int, const BYTE*)>& out)
{
    const int w = image.width, side = 2 * radius + 1;
    SourceRows source(image);
    RowWindow<int> across(image.height, radius, static_cast<size_t>(w) * 3, [&](int y, int* row) {
        const BYTE* p = source.Row(y);
        for (int k = 0; k < 3; ++k) {
            int s = 0;
            for (int i = -radius; i <= radius; ++i) s += p[3 * Clamp(i, 0, w - 1) + k];
            for (int x = 0; x < w; ++x) {
                row[3 * x + k] = s;
                s += p[3 * Clamp(x + radius + 1, 0, w - 1) + k] - p[3 * Clamp(x - radius, 0, w - 1) + k];
            }
        }
    });
    std::vector<int> box(static_cast<size_t>(w) * 3);
    std::vector<BYTE> line(box.size());
    SourceRows own(image);
    for (int y = 0; y < image.height; ++y) {
        std::fill(box.begin(), box.end(), 0);
        for (int j = -radius; j <= radius; ++j) {
            const int* row = across.Row(y + j);
            for (size_t i = 0; i < box.size(); ++i) box[i] += row[i];
        }
        const BYTE* p = own.Row(y);
        for (size_t i = 0; i < box.size(); ++i) line[i] = ClampByte(side * side * p[i] - box[i]);
        out(y, line.data());
    }
}

} // namespace

ImagePtr FilterEffect(const Image& image, int code, const KBLEFFECTSETTINGS& s, Progress& rows)
{
    ImagePtr out = To24(image);
    if (!out) return nullptr;
    const int w = image.width;
    auto put = [&](int y, const BYTE* line) {
        std::copy(line, line + static_cast<size_t>(w) * 3, out->Row(y));
        rows.Rows(y + 1);
    };
    switch (code) {
    case KBL_EFFECT_FOCUS:
        Gaussian(image, s.focusStrength / 2.0, [&](int y, const BYTE* p, const float* blurred) {
            BYTE* o = out->Row(y);
            for (int i = 0; i < 3 * w; ++i) o[i] = ToByte(2.0 * p[i] - blurred[i]);
            rows.Rows(y + 1);
        });
        break;
    case KBL_EFFECT_SOFTEN:
        Gaussian(image, s.softenStrength / 2.0, [&](int y, const BYTE*, const float* blurred) {
            BYTE* o = out->Row(y);
            for (int i = 0; i < 3 * w; ++i) o[i] = ToByte(blurred[i]);
            rows.Rows(y + 1);
        });
        break;
    case KBL_EFFECT_EMBOSS: Emboss(image, s.embossDepth, put); break;
    case KBL_EFFECT_CONTOURS: Contours(image, s.contourRadius, put); break;
    default: return nullptr;
    }
    return out;
}

} // namespace kbl
