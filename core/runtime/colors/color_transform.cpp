// CColorTransform: the implementation of IMorColorTransform.
#include "kmf/interfaces/color_transform.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/runtime/color.h"
#include "kmf/guids.h"

#include <cstring>
#include <new>
#include <vector>

#include "kbl32c.h"
#include "win/com_object.h"
#include "win/sync.h"

namespace {

// Clone and SaveRestoreState copy this struct whole, so a new field travels with them. Reset and
// IsActive name the fields one by one and have to be extended by hand, with the same default as
// here.
struct TransformState {
    // Handed to CColor::GetRGB as the plate number; 1 is the full colour.
    int mode = 1;
    float brightness = 0.0f;
    BOOL replace = FALSE;
    tagCOLORDATALITE replacement = {0, 0, nullptr};
    BOOL invert = FALSE;
};

float LimitBrightness(float b)
{
    if (b > 1.0f) return 1.0f;
    if (b < -1.0f) return -1.0f;
    return b;
}

// The state's plain setters and getters; a getter given no pointer does
// nothing.
template <class T>
HRESULT Put(T& field, T value)
{
    field = value;
    return S_OK;
}

template <class T>
HRESULT Get(const T& field, T* out)
{
    if (out) *out = field;
    return S_OK;
}

// Single colours go through Transform and a scratch CColor, while bitmaps go to IPLTransformColor
// with the same settings. Replacement comes first in both paths: when it is on, the input colour
// or the source pixels do not affect the result.
class CColorTransform final : public KvComObject<CColorTransform, KvIids<IMorColorTransform, IID_IMorColorTransform>> {
public:
    CColorTransform() = default;
    explicit CColorTransform(const TransformState& state) : m_state(state) {}

    HRESULT STDMETHODCALLTYPE Clone(IMorColorTransform** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The copy takes the current settings but starts with no saved states.
        CColorTransform* copy = new (std::nothrow) CColorTransform(m_state);
        if (!copy) return E_OUTOFMEMORY;
        return copy->QueryInterface(IID_IMorColorTransform, reinterpret_cast<void**>(out));
    }

    HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE TransformColor(const tagCOLORDATALITE* in, DWORD* outRgb) override
    {
        const DWORD rgb = Transform(m_state.replace ? &m_state.replacement : in);
        if (outRgb) *outRgb = rgb;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE TransformBitmap(short source, short destination) override
    {
        if (source == 0 || destination == 0) return E_INVALIDARG;
        if (KBLbpp(source) != 24 || KBLbpp(destination) != 24) return E_INVALIDARG;
        if (KBLWidth(source) != KBLWidth(destination) || KBLHeight(source) != KBLHeight(destination))
            return E_INVALIDARG;
        BYTE* target = KBLGetBits(destination);
        const DWORD size = KBLSizeImage(destination);
        // Equal image sizes are required because the pixels are copied below as one block of size
        // bytes.
        if (!target || size != KBLSizeImage(source)) return E_INVALIDARG;
        if (m_state.replace) {
            // The replacement is transformed once and then written to each pixel.
            const DWORD rgb = Transform(&m_state.replacement);
            const int width = KBLWidth(destination);
            const int height = KBLHeight(destination);
            const int stride = KBLGetScanBytes(destination);
            for (int row = 0; row < height; ++row) {
                // Each row starts at a multiple of the stride, since a scan line may be longer
                // than its pixels: 5 pixels take 15 bytes. Bytes past the last pixel are not
                // written.
                BYTE* p = target + static_cast<size_t>(row) * static_cast<size_t>(stride);
                for (int x = 0; x < width; ++x, p += 3) {
                    // Pixels are stored blue first, while rgb holds red in its low byte. The value
                    // 0x0080FF is written as 0, 128, 255.
                    p[0] = static_cast<BYTE>((rgb >> 16) & 0xFF);
                    p[1] = static_cast<BYTE>((rgb >> 8) & 0xFF);
                    p[2] = static_cast<BYTE>(rgb & 0xFF);
                }
            }
            return S_OK;
        }
        const BYTE* from = KBLGetBits(source);
        if (!from) return E_INVALIDARG;
        // The transform then works in place on the destination, so a separate source keeps its
        // pixels. When both share one buffer no copy is needed.
        if (from != target) std::memmove(target, from, size);
        IPLTransformColor(destination, m_state.brightness, m_state.invert, m_state.mode);
        return S_OK;
    }

    BOOL STDMETHODCALLTYPE IsActive() override
    {
        return m_state.replace || m_state.brightness != 0.0f || m_state.invert || m_state.mode != 1;
    }

    // The replacement colour and the saved states are kept, so SetReplaceColor(TRUE, nullptr)
    // brings the former replacement back.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_state.mode = 1;
        m_state.brightness = 0.0f;
        m_state.replace = FALSE;
        m_state.invert = FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetReplaceColor(BOOL on, const tagCOLORDATALITE* colour) override
    {
        m_state.replace = on;
        if (colour) m_state.replacement = *colour;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetReplaceColor(BOOL* on, tagCOLORDATALITE* colour) override
    {
        if (on) *on = m_state.replace;
        // While replacement is off the caller's record is left as it was, so the caller has to
        // look at the flag first.
        if (colour && m_state.replace) *colour = m_state.replacement;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetMode(int mode) override { return Put(m_state.mode, mode); }
    HRESULT STDMETHODCALLTYPE GetMode(int* mode) override { return Get(m_state.mode, mode); }
    HRESULT STDMETHODCALLTYPE SetBrightness(float brightness) override
    {
        return Put(m_state.brightness, LimitBrightness(brightness));
    }
    HRESULT STDMETHODCALLTYPE AddBrightness(float delta) override
    {
        // The sum is limited, not remembered: 0.8 plus 0.5 is stored as 1.0, and taking 0.5 off
        // again gives 0.5.
        return Put(m_state.brightness, LimitBrightness(m_state.brightness + delta));
    }
    HRESULT STDMETHODCALLTYPE GetBrightness(float* brightness) override { return Get(m_state.brightness, brightness); }
    HRESULT STDMETHODCALLTYPE SetInvert(BOOL on) override { return Put(m_state.invert, on); }
    HRESULT STDMETHODCALLTYPE GetInvert(BOOL* on) override { return Get(m_state.invert, on); }

    // Saves nest, and each restore takes back the newest one. A restore with nothing saved returns
    // E_FAIL and leaves the settings alone.
    HRESULT STDMETHODCALLTYPE SaveRestoreState(BOOL save) override
    {
        if (save) {
            try {
                m_saved.push_back(m_state);
            } catch (const std::bad_alloc&) {
                // Not reported: the state simply is not saved.
            }
            return S_OK;
        }
        if (m_saved.empty()) return E_FAIL;
        m_state = m_saved.back();
        m_saved.pop_back();
        return S_OK;
    }

private:
    ~CColorTransform() = default;

    DWORD Transform(const tagCOLORDATALITE* in)
    {
        if (in) {
            // SetCDLite takes a pointer to a non-const record, so it is given a copy.
            tagCOLORDATALITE copy = *in;
            m_scratch.SetCDLite(&copy);
        } else {
            m_scratch = CColor(); // no colour given: black
        }
        // Brightness comes before inversion, and the order changes the result: at 50 percent a
        // channel of 100 becomes 176 and inverts to 79, while inverting first would give 204. A
        // brightness under 0.01 truncates to 0 percent and has no effect.
        if (m_state.brightness != 0.0f) m_scratch.AdjustBright(static_cast<int>(100.0f * m_state.brightness));
        if (m_state.invert) m_scratch.Invert();
        return m_scratch.GetRGB(m_state.mode);
    }

    // Overwritten by each Transform call, so calls on one object must not overlap.
    CColor m_scratch;
    TransformState m_state;
    std::vector<TransformState> m_saved; // newest last
};

} // namespace

// The new object starts with the defaults of TransformState, for which IsActive returns FALSE.
HRESULT colCreateColorTransform(IMorColorTransform** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    CColorTransform* transform = new (std::nothrow) CColorTransform;
    if (!transform) return E_OUTOFMEMORY;
    return transform->QueryInterface(IID_IMorColorTransform, reinterpret_cast<void**>(out));
}
