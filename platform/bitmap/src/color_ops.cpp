// Colour operations on whole images.
#include <cmath>

#include "image_store.h"

namespace {

// The output path of one colour: brightness, inversion, plate. It gives the
// same value as the core library's colour transform does for one RGB colour.
class ColorMap {
public:
    // Brightness and inversion treat each channel alone, so they fit one table; only the plate
    // needs all three channels together.
    ColorMap(float brightness, BOOL invert, int mode) : m_mode(mode)
    {
        if (brightness > 1.0f) brightness = 1.0f;
        if (brightness < -1.0f) brightness = -1.0f;
        // Cut to whole percent toward zero: 0.509 counts as 50, and less than one percent either
        // way changes nothing.
        const int percent = static_cast<int>(100.0f * brightness);
        int factor = 255;
        int lift = 0;
        if (percent != 0) {
            const float a = static_cast<float>(percent) / 100.0f;
            // At 0.5 factor and lift are both 127, so 0 becomes 127 and 255 becomes 254. At -0.5
            // the lift is 0 and 255 becomes 127.
            factor = static_cast<int>((1.0 - std::fabs(static_cast<double>(a))) * 255.0);
            lift = a > 0.0f ? static_cast<int>(a * 255.0f) : 0;
        }
        for (int v = 0; v < 256; ++v) {
            int ch = percent != 0 ? v * factor / 255 + lift : v;
            if (ch < 0) ch = 0;
            if (ch > 255) ch = 255;
            if (invert) ch = 255 - ch;
            m_channel[v] = static_cast<BYTE>(ch);
        }
    }

    void Map(BYTE& red, BYTE& green, BYTE& blue) const
    {
        int r = m_channel[red], g = m_channel[green], b = m_channel[blue];
        // Mode 1 keeps the colour; a mode outside 1 to 5 gives plain white.
        if (m_mode != 1) {
            int grey = 255;
            if (m_mode >= 2 && m_mode <= 5) {
                int c = 255 - r, m = 255 - g, y = 255 - b;
                int k = c < m ? c : m;
                if (y < k) k = y;
                // Inks in whole percent with the black share taken out, ordered cyan, magenta,
                // yellow, black for modes 2 to 5. Pure red holds 100 percent magenta, so mode 3
                // turns it into 0 and mode 2 into 255.
                const int inks[4] = {(c - k) * 100 / 255, (m - k) * 100 / 255, (y - k) * 100 / 255, k * 100 / 255};
                grey = ((100 - inks[m_mode - 2]) * 255 / 100) & 0xFF;
            }
            r = g = b = grey;
        }
        red = static_cast<BYTE>(r);
        green = static_cast<BYTE>(g);
        blue = static_cast<BYTE>(b);
    }

private:
    int m_mode;
    BYTE m_channel[256];
};

} // namespace

BOOL WINAPI IPLTransformColor(short handle, float brightness, BOOL invert, int mode)
{
    kbl::ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    const ColorMap map(brightness, invert, mode);
    if (image->bpp == 24) {
        for (int row = 0; row < image->height; ++row) {
            BYTE* p = image->bits + static_cast<size_t>(row) * static_cast<size_t>(image->stride);
            for (int x = 0; x < image->width; ++x, p += 3) map.Map(p[2], p[1], p[0]);
        }
    } else {
        // The pixels keep their indices; changing the palette recolours them.
        for (int i = 0; i < image->PaletteSize(); ++i) {
            RGBQUAD& q = image->Table()[i];
            map.Map(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        kbl::SyncPalette(*image);
    }
    return TRUE;
}
