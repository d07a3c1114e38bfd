// The shadow value: its shadow record and its style transport.
#include "shell/style_values.h"

#include "kmf/text/style_transport.h"

#include <cstring>

namespace {

// Packs a colour into the record's three-field form: type and value come from the colour's lite
// data, and the last field stays 0.
tagRECORDCOLOR shadowColor(CColor color)
{
    tagCOLORDATALITE lite{};
    color.GetCDLite(&lite);
    return tagRECORDCOLOR{static_cast<INT>(lite.type), lite.value, 0};
}

} // namespace

CShadowValue::CShadowValue() = default;

void CShadowValue::GetShadowStyleData(tagMORSHADOWSTYLEDATA* record) const
{
    // Zeroed first: a type's unused fields never carry what the buffer held.
    std::memset(record, 0, sizeof *record);
    record->cbSize = sizeof(tagMORSHADOWSTYLEDATA);
    record->dwType = (static_cast<DWORD>(m_nType) & 0x0F) | (m_bRelative ? SHADOW_RELATIVE : 0);
    // Masking alone would let a type of 17 pass as 1, so a type above the last known one is
    // written as 0. The relative bit survives this step.
    if (m_nType > SHADOWVALUE_TRANSPARENT) record->dwType &= ~0x0Fu;
    // Relative offsets are percentages stored as fractions, 50 becoming 0.5; SHADOW_RELATIVE in
    // dwType tells a reader which member of x and y was filled.
    if (m_bRelative) {
        record->x.fFraction = m_fRelativeX / 100.0f;
        record->y.fFraction = m_fRelativeY / 100.0f;
    } else {
        record->x.nUnits = m_nOffsetX;
        record->y.nUnits = m_nOffsetY;
    }
    // Degrees become radians with the sign turned, so 90 gives about -1.571. Zero is set apart
    // because negating a floating zero would leave -0.0f, whose bytes differ.
    record->fSkew = m_fSkew == 0 ? 0.0f : static_cast<float>(-m_fSkew * kDegreesToRadians);
    switch (m_nType) {
    case SHADOWVALUE_COLOR: record->color = shadowColor(m_Color); break;
    case SHADOWVALUE_BRIGHTNESS: record->fParam = m_nBrightness / 100.0f; break;
    case SHADOWVALUE_SOFT:
        record->color = shadowColor(m_Color);
        record->fParam2 = m_nTransparency / 100.0f;
        record->nBlur = m_nBlur;
        break;
    case SHADOWVALUE_TRANSPARENT: record->fParam = m_nTransparency / 100.0f; break;
    default: break;
    }
}

HRESULT CShadowValue::CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId) const
{
    tagMORSHADOWSTYLEDATA record;
    GetShadowStyleData(&record);
    LONG unused = -1;
    // The transport gets a place for the id even when the caller passed null.
    LONG* id = styleId ? styleId : &unused;
    HRESULT hr = styleTransportShadow(id, target, context, flags, &record);
    // A failed call reports -1, whatever the transport had put there.
    if (FAILED(hr)) *id = -1;
    return hr;
}
