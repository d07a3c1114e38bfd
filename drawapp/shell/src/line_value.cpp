// The pen value: arrow curves, its pen record and its style transport.
#include "shell/style_values.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/text/style_transport.h"

#include <cstring>

// Holds a pen's settings together with its own duplicates of the start and end arrow curves, which
// assignment, SetArrows and the destructor free. The settings leave in two ways: GetPenStyleData
// fills a flat record without the arrows, and CreateStyleTransport sends the arrows first and then
// a pen that refers to them by id.
CLineValue::CLineValue() = default;

// Assignment first releases the arrows held, so both pointers must already be null here through
// their initialisers in the class.
CLineValue::CLineValue(const CLineValue& other)
{
    *this = other;
}

CLineValue& CLineValue::operator=(const CLineValue& other)
{
    // Self-assignment would otherwise delete the curves before they are duplicated.
    if (this == &other) return *this;
    releaseArrows();
    m_bNoPen = other.m_bNoPen;
    m_nWidth = other.m_nWidth;
    m_Color = other.m_Color;
    m_nJoin = other.m_nJoin;
    m_nCap = other.m_nCap;
    m_fCalligraphyAngle = other.m_fCalligraphyAngle;
    m_nCalligraphyStretch = other.m_nCalligraphyStretch;
    m_nMiterLimit = other.m_nMiterLimit;
    m_dwPattern1 = other.m_dwPattern1;
    m_dwPattern2 = other.m_dwPattern2;
    copyArrows(other);
    m_bTransformWithObject = other.m_bTransformWithObject;
    return *this;
}

CLineValue::~CLineValue()
{
    releaseArrows();
}

// Overwrites both pointers without freeing them, so releaseArrows has to come first.
void CLineValue::copyArrows(const CLineValue& other)
{
    m_pStartArrow = other.m_pStartArrow ? DuplicateFMEGAPPLINE(other.m_pStartArrow) : nullptr;
    m_pEndArrow = other.m_pEndArrow ? DuplicateFMEGAPPLINE(other.m_pEndArrow) : nullptr;
    m_fStartArrowWidth = other.m_fStartArrowWidth;
    m_fEndArrowWidth = other.m_fEndArrowWidth;
}

void CLineValue::releaseArrows()
{
    if (m_pStartArrow) Delete(m_pStartArrow);
    if (m_pEndArrow) Delete(m_pEndArrow);
    // Nulled so that a later release or copy does not touch the deleted curves.
    m_pStartArrow = m_pEndArrow = nullptr;
}

void CLineValue::SetArrows(const tagFMEGAPPLINE* start, float startWidth, const tagFMEGAPPLINE* end, float endWidth)
{
    // Copies first: the curves given may be the ones held.
    tagFMEGAPPLINE* newStart = start ? DuplicateFMEGAPPLINE(start) : nullptr;
    tagFMEGAPPLINE* newEnd = end ? DuplicateFMEGAPPLINE(end) : nullptr;
    releaseArrows();
    m_pStartArrow = newStart;
    m_pEndArrow = newEnd;
    // A null curve removes the arrow but leaves its old width in place.
    if (start) m_fStartArrowWidth = startWidth;
    if (end) m_fEndArrowWidth = endWidth;
}

tagMORPENSTYLEDATA* CLineValue::GetPenStyleData(tagMORPENSTYLEDATA* record) const
{
    std::memset(record, 0, sizeof *record);
    record->dwReserved0 = sizeof(tagMORPENSTYLEDATA);
    record->dwReserved1 = m_bTransformWithObject ? 1 : 0;
    record->nJoin = m_nJoin;
    record->nCap = m_nCap;
    record->nMiter = 2; // the preview record always carries 2
    record->nWidth = m_nWidth;
    record->color.type = COLORTYPE_RGB;
    // The colour is reduced to plain RGB to agree with the type set above.
    record->color.value = CColor(m_Color).GetRGB(1);
    record->fNibAngle = static_cast<float>(m_fCalligraphyAngle * kDegreesToRadians);
    // The stretch is a percentage: 100 gives a proportion of 1.0.
    record->fNibProportion = m_nCalligraphyStretch / 100.0f;
    // A missing pen is written as two zero pattern words, which CreateStyleTransport also treats
    // as nothing to draw.
    record->dwPattern[0] = m_bNoPen ? 0 : m_dwPattern1;
    record->dwPattern[1] = m_bNoPen ? 0 : m_dwPattern2;
    return record;
}

HRESULT CLineValue::CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId) const
{
    LONG unused = -1;
    LONG* id = styleId ? styleId : &unused;
    *id = -1;
    // No pen is a success without a style: S_OK with *id left at -1.
    if (m_bNoPen || (m_dwPattern1 == 0 && m_dwPattern2 == 0)) return S_OK;
    // The arrows go before the pen because the pen takes their ids; -1 marks an end without an
    // arrow.
    LONG startId = -1, endId = -1;
    if (m_pStartArrow) styleTransportArrow(&startId, target, context, flags, m_fStartArrowWidth, m_pStartArrow);
    if (m_pEndArrow) styleTransportArrow(&endId, target, context, flags, m_fEndArrowWidth, m_pEndArrow);
    HRESULT hr = styleTransportPen(id, target, context, flags, m_dwPattern1, m_dwPattern2, m_nWidth,
                                   CColor(m_Color).GetRGB(1), m_nJoin, m_nCap, m_nMiterLimit, 0,
                                   static_cast<float>(m_fCalligraphyAngle * kDegreesToRadians),
                                   m_nCalligraphyStretch / 100.0f, startId, endId, m_bTransformWithObject ? 1 : 0);
    if (FAILED(hr)) *id = -1;
    return hr;
}
