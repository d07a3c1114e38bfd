// The fill value: stops, bitmap, its fill record and its style transport.
#include "shell/style_values.h"

#include "kbl32c.h"
#include "kmf/text/style_transport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Relies on the gradient types having consecutive values from FILL_LINEAR to FILL_CONTOUR; a new
// type must keep to that.
bool isGradient(int type)
{
    return type >= FILL_LINEAR && type <= FILL_CONTOUR;
}

tagRECORDCOLOR recordColor(CColor color)
{
    tagCOLORDATALITE lite{};
    color.GetCDLite(&lite);
    // A record names no palette by pointer: the entry's value is enough here.
    return tagRECORDCOLOR{static_cast<INT>(lite.type), lite.value, 0};
}

float radians(int degrees)
{
    return static_cast<float>(degrees * kDegreesToRadians);
}

} // namespace

CFillValue::CFillValue() = default;

CFillValue::CFillValue(const CFillValue& other)
{
    copyFrom(other);
}

CFillValue& CFillValue::operator=(const CFillValue& other)
{
    // Without this test, self-assignment would release the stops and the image before copying
    // them.
    if (this == &other) return *this;
    release();
    copyFrom(other);
    return *this;
}

CFillValue::~CFillValue()
{
    release();
}

// Overwrites the image handle and the stop pointer without freeing them, so call it only on a new
// object or after release().
void CFillValue::copyFrom(const CFillValue& other)
{
    m_nType = other.m_nType;
    m_nCenterX = other.m_nCenterX;
    m_nCenterY = other.m_nCenterY;
    m_nAngle = other.m_nAngle;
    m_nSteps = other.m_nSteps;
    // Each value holds its own image, since each deletes its own in release().
    m_hBitmap = other.m_hBitmap ? KBLCreateImageFrom(other.m_hBitmap, 0) : 0;
    m_bTile = other.m_bTile;
    m_nTileWidth = other.m_nTileWidth;
    m_nTileHeight = other.m_nTileHeight;
    m_Color = other.m_Color;
    m_nStops = other.m_nStops;
    m_pStops = nullptr;
    if (m_nStops) {
        m_pStops = new FillValueStop[m_nStops];
        std::copy(other.m_pStops, other.m_pStops + m_nStops, m_pStops);
    }
    m_bTransformWithObject = other.m_bTransformWithObject;
}

// Leaves the handle at 0 and the stops empty, so a second call does nothing.
void CFillValue::release()
{
    ClearStops();
    if (m_hBitmap) KBLDeleteImage(m_hBitmap);
    m_hBitmap = 0;
}

// Keeps the stops in ascending order of position, which FindNearestStop depends on. With unique
// set, a position already taken leaves the list unchanged. Otherwise the new stop goes before its
// equals: inserting 50 into 0, 50, 100 puts it at index 1, ahead of the old 50.
void CFillValue::InsertStop(CColor color, unsigned position, BOOL unique)
{
    if (unique)
        for (unsigned i = 0; i < m_nStops; ++i)
            if (m_pStops[i].position == position) return;
    // The array is always exactly as long as the count, so each insertion allocates a new one.
    auto* stops = new FillValueStop[m_nStops + 1];
    unsigned at = 0;
    while (at < m_nStops && m_pStops[at].position < position) ++at;
    std::copy(m_pStops, m_pStops + at, stops);
    stops[at] = FillValueStop{color, position};
    std::copy(m_pStops + at, m_pStops + m_nStops, stops + at + 1);
    delete[] m_pStops;
    m_pStops = stops;
    ++m_nStops;
}

void CFillValue::RemoveStop(unsigned index)
{
    if (!m_nStops || index >= m_nStops) return;
    // Removing the last stop goes through ClearStops, so that no stops means a null pointer and
    // not an empty array.
    if (m_nStops == 1) {
        ClearStops();
        return;
    }
    auto* stops = new FillValueStop[m_nStops - 1];
    std::copy(m_pStops, m_pStops + index, stops);
    std::copy(m_pStops + index + 1, m_pStops + m_nStops, stops + index);
    delete[] m_pStops;
    m_pStops = stops;
    --m_nStops;
}

// Mirrors the gradient by swapping colours from both ends and turning each position p into 100 -
// p. Red 0, green 30, blue 100 becomes blue 0, green 70, red 100, so the order stays ascending.
void CFillValue::ReverseStops()
{
    if (m_nStops < 2) return;
    for (unsigned i = 0; i < m_nStops / 2; ++i) {
        FillValueStop& a = m_pStops[i];
        FillValueStop& b = m_pStops[m_nStops - 1 - i];
        CColor colour = a.color;
        a.color = b.color;
        b.color = colour;
        unsigned pa = a.position;
        a.position = 100 - b.position;
        b.position = 100 - pa;
    }
    // With an odd count the middle stop has no partner: it keeps its colour and only its position
    // is mirrored.
    if (m_nStops % 2) {
        FillValueStop& middle = m_pStops[m_nStops / 2];
        middle.position = 100 - middle.position;
    }
}

// Returns an index, and 0 also when there are no stops, so check m_nStops before using it. For
// stops 0, 40, 100 and position 45 the distances are 45, 5 and 55, which gives index 1.
int CFillValue::FindNearestStop(int position)
{
    // 200 exceeds any distance between two positions from 0 to 100, so the first stop is accepted.
    int best = 200, found = 0;
    for (unsigned i = 0; i < m_nStops; ++i) {
        int distance = std::abs(static_cast<int>(m_pStops[i].position) - position);
        // Positions ascend, so the scan ends at the first stop that is no nearer; on a tie the
        // earlier one wins.
        if (distance >= best) break;
        best = distance;
        found = static_cast<int>(i);
    }
    return found;
}

void CFillValue::ClearStops()
{
    delete[] m_pStops;
    m_pStops = nullptr;
    m_nStops = 0;
}

// Takes over the handle itself, not a copy: this object deletes it later, and the caller must not.
void CFillValue::SetBitmap(short image)
{
    if (m_hBitmap) KBLDeleteImage(m_hBitmap);
    m_hBitmap = image;
}

// Gives the bytes GetFillStyleData fills; a gradient adds one tagFILLSTOP per stop. An unknown
// type gives 0.
UINT CFillValue::GetStyleDataSize() const
{
    if (m_nType == FILL_NONE || m_nType == FILL_SOLID || m_nType == FILL_BITMAP) return kFillRecordSize;
    if (isGradient(m_nType)) return kFillRecordSize + m_nStops * sizeof(tagFILLSTOP);
    return 0;
}

// The buffer must hold GetStyleDataSize() bytes, and at least kFillRecordSize even for an unknown
// type, because that much is cleared then.
void CFillValue::GetFillStyleData(void* record, int kind, short* image) const
{
    if (image) *image = 0;
    auto* bytes = static_cast<BYTE*>(record);
    if (m_nType < FILL_NONE || m_nType > FILL_BITMAP) {
        std::memset(bytes, 0, kFillRecordSize);
        return;
    }
    const UINT size = GetStyleDataSize();
    std::memset(bytes, 0, size);
    auto* head = reinterpret_cast<tagMORSTYLEHEADER*>(bytes);
    head->head.cbSize = size;
    head->head.dwKind = static_cast<DWORD>(kind);
    head->head.nRecordId = -1;
    auto* fill = reinterpret_cast<tagMORFILLSTYLEDATA*>(bytes + sizeof(tagMORSTYLEHEADER));
    // The inner size leaves out the leading header but includes the stops.
    fill->cbSize = size - sizeof(tagMORSTYLEHEADER);
    fill->nType = m_nType;
    fill->nFlag = m_bTransformWithObject ? 1 : 0;
    switch (m_nType) {
    case FILL_NONE:
        fill->gradient.nStops = 0;
        fill->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
        break;
    case FILL_SOLID: fill->solid = recordColor(m_Color); break;
    case FILL_BITMAP:
        fill->bitmap.bTiled = m_bTile ? 1 : 0;
        fill->bitmap.nTileWidth = m_nTileWidth;
        fill->bitmap.nTileHeight = m_nTileHeight;
        // This is the handle still held by the object, so the receiver must not delete it.
        if (image) *image = m_hBitmap;
        break;
    default: {
        fill->gradient.nStops = static_cast<INT>(m_nStops);
        fill->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
        // Percentages become fractions, 50 giving 0.5, and degrees become radians, 90 giving about
        // 1.571.
        fill->gradient.fCenterX = m_nCenterX / 100.0f;
        fill->gradient.fCenterY = m_nCenterY / 100.0f;
        fill->gradient.fAngle = radians(m_nAngle);
        fill->gradient.nSteps = m_nSteps;
        // The stops follow the fixed part, in the space GetStyleDataSize added for them.
        auto* stops = reinterpret_cast<tagFILLSTOP*>(bytes + kFillRecordSize);
        for (unsigned i = 0; i < m_nStops; ++i)
            stops[i] = tagFILLSTOP{recordColor(m_pStops[i].color), m_pStops[i].position / 100.0f};
        break;
    }
    }
}

// An id of -1 means no style. It can come with S_OK, for FILL_NONE or a bitmap fill without an
// image, so callers must look at the id as well as the result.
HRESULT CFillValue::CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId, int kind) const
{
    LONG unused = -1;
    // With a null styleId the id goes to a local, so the code below can write through id without a
    // test.
    LONG* id = styleId ? styleId : &unused;
    const auto k = static_cast<DWORD>(kind);
    const BOOL transform = m_bTransformWithObject ? TRUE : FALSE;
    *id = -1;
    switch (m_nType) {
    case FILL_NONE: return S_OK;
    case FILL_SOLID: {
        HRESULT hr = styleTransportSolidFill(id, target, context, flags, CColor(m_Color).GetRGB(1), k, transform);
        if (FAILED(hr)) *id = -1;
        return hr;
    }
    case FILL_BITMAP: {
        if (!m_hBitmap) return S_OK;
        LONG bitmapStyle = -1;
        // The bitmap is transported first because the fill refers to it by id. If this fails, the
        // fill is not attempted and *id is still -1.
        HRESULT hr = styleTransportBitmap(&bitmapStyle, target, context, flags, m_hBitmap);
        if (FAILED(hr)) return hr;
        hr = styleTransportBitmapFill(id, target, context, flags, m_bTile ? TRUE : FALSE, m_nTileWidth, m_nTileHeight,
                                      bitmapStyle, k, transform);
        if (FAILED(hr)) *id = -1;
        return hr;
    }
    default:
        if (!isGradient(m_nType)) return E_INVALIDARG;
        // Same conversion as in GetFillStyleData: the position becomes a fraction. With no stops a
        // null pointer is passed on.
        std::vector<tagFILLSTOP> stops(m_nStops);
        for (unsigned i = 0; i < m_nStops; ++i)
            stops[i] = tagFILLSTOP{recordColor(m_pStops[i].color), m_pStops[i].position / 100.0f};
        HRESULT hr = styleTransportGradientFill(id, target, context, flags, m_nType, m_nCenterX / 100.0f,
                                                m_nCenterY / 100.0f, radians(m_nAngle), m_nSteps, m_nStops,
                                                stops.empty() ? nullptr : stops.data(), k, transform);
        if (FAILED(hr)) *id = -1;
        return hr;
    }
}
