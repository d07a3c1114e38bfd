// The colour-stop ramp. Compiled into the geometry kernel's objects, since
// the blend generator reads its fills through it as well.
#include "kmf/internal/geometry/gradient_ramp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kmf/internal/geometry/blend.h"
#include "kmf/interfaces/color_transform.h"

CGradientRamp::CGradientRamp() = default;

CGradientRamp::~CGradientRamp()
{
    Reset();
}

void CGradientRamp::Reset()
{
    delete[] m_pStops;
    m_pStops = nullptr;
    m_nStops = 0;
}

BOOL CGradientRamp::Take(Stop* stops, int count)
{
    // Records from files may list their stops in any order, or with a
    // position that is not a number (which would break the ordering).
    for (int i = 0; i < count; ++i)
        if (std::isnan(stops[i].fPosition)) stops[i].fPosition = 0.0f;
    std::stable_sort(stops, stops + count, [](const Stop& a, const Stop& b) { return a.fPosition < b.fPosition; });
    Reset();
    m_pStops = stops;
    m_nStops = count;
    return TRUE;
}

BOOL CGradientRamp::InitFromFillData(const tagMORFILLSTYLEDATA* fill)
{
    int count = 0;
    const tagFILLSTOP* stops = GetFillStops(fill, &count);
    return InitFromStops(stops, count);
}

BOOL CGradientRamp::InitFromStops(const tagFILLSTOP* stops, int count)
{
    if (!stops || count <= 0) {
        Reset();
        return FALSE;
    }
    auto* copy = new (std::nothrow) Stop[static_cast<size_t>(count)];
    if (!copy) {
        Reset();
        return FALSE;
    }
    for (int i = 0; i < count; ++i) copy[i] = Stop{stops[i].color.crValue, stops[i].fPosition};
    return Take(copy, count);
}

void CGradientRamp::AddStop(float position, DWORD color)
{
    if (std::isnan(position)) position = 0.0f;
    int at = 0;
    while (at < m_nStops && !(m_pStops[at].fPosition > position)) ++at;
    auto* grown = new (std::nothrow) Stop[static_cast<size_t>(m_nStops) + 1];
    if (!grown) return;
    std::copy(m_pStops, m_pStops + at, grown);
    grown[at] = Stop{color, position};
    std::copy(m_pStops + at, m_pStops + m_nStops, grown + at + 1);
    delete[] m_pStops;
    m_pStops = grown;
    ++m_nStops;
}

namespace {

COLORREF Through(IMorColorTransform* transform, DWORD rgb)
{
    if (!transform) return rgb;
    const tagCOLORDATALITE c{COLORTYPE_RGB, rgb, nullptr};
    DWORD out = rgb;
    if (FAILED(transform->TransformColor(&c, &out))) return rgb;
    return out;
}

// lower + (upper - lower) * t per channel, truncated toward zero.
COLORREF Mix(DWORD lower, DWORD upper, float t)
{
    DWORD out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((lower >> shift) & 0xFF), b = static_cast<int>((upper >> shift) & 0xFF);
        const int v = a + static_cast<int>(static_cast<float>(b - a) * t);
        out |= static_cast<DWORD>(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

} // namespace

COLORREF CGradientRamp::GetColorAt(float position, int reverse, IMorColorTransform* transform) const
{
    if (m_nStops <= 0) return 0;
    if (reverse) position = 1.0f - position;
    const Stop& first = m_pStops[0];
    const Stop& last = m_pStops[m_nStops - 1];
    // Also the ends of a ramp that does not start at 0 or end at 1.
    if (!(position > 0.0f) || !(position > first.fPosition)) return Through(transform, first.dwColor);
    if (position >= 1.0f || position >= last.fPosition) return Through(transform, last.dwColor);
    // Walk down from the last stop: the stop just above the position and the
    // first one at or below it.
    int upper = m_nStops - 1;
    int lower = 0;
    for (int i = m_nStops - 1; i >= 0; --i) {
        const Stop& s = m_pStops[i];
        if (s.fPosition == position) return Through(transform, s.dwColor);
        if (s.fPosition > position) {
            upper = i;
        } else {
            lower = i;
            break;
        }
    }
    const Stop& lo = m_pStops[lower];
    const Stop& hi = m_pStops[upper];
    const float span = hi.fPosition - lo.fPosition;
    const float t = span > 0.0f ? (position - lo.fPosition) / span : 1.0f;
    return Through(transform, Mix(lo.dwColor, hi.dwColor, t));
}
