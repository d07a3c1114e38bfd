// The fill, pen and shadow values that the drawing application's galleries,
// property pages, dialogs and previews edit: each owns its parts (stops,
// bitmap, arrow curves), copies deeply, and turns itself into the core's
// style-data records (for the preview painters) or into a style transport
// (a style made by the receiving document). A fill value serves for
// transparencies too, sent with another record kind.
#pragma once

#include "kmf/records/styles.h"
#include "kmf/runtime/color.h"
#include "win/unknwn.h"

struct tagFMEGAPPLINE;

// Angles are held in degrees and go to the core in radians.
inline constexpr double kDegreesToRadians = 0.017453292519943295;

// The fill record before its stops (kFillRecordSize): the style header and the fill data.
static_assert(kFillRecordSize == sizeof(tagMORSTYLEHEADER) + sizeof(tagMORFILLSTYLEDATA));

struct FillValueStop {
    CColor color;
    unsigned position; // 0 to 100
};

class CFillValue {
public:
    CFillValue();
    CFillValue(const CFillValue& other);
    CFillValue& operator=(const CFillValue& other);
    virtual ~CFillValue();

    // In front of the first stop at or after position; with unique set,
    // nothing when a stop sits exactly there.
    void InsertStop(CColor color, unsigned position, BOOL unique);
    void RemoveStop(unsigned index);
    // Colours in reverse order, positions mirrored (p becomes 100 - p).
    void ReverseStops();
    // The first of the stops nearest the position; 0 with no stops.
    int FindNearestStop(int position);
    unsigned GetStopCount() const { return m_nStops; }
    FillValueStop* GetStops() const { return m_pStops; }
    void ClearStops();
    // Takes the bitmap library image (0 clears); the held one is deleted.
    void SetBitmap(short image);

    // 68 for none, solid and bitmap; 68 + 16 a stop for gradients; 0 for an unknown type.
    UINT GetStyleDataSize() const;
    // The fill record of GetStyleDataSize bytes, with kind 10 (fill) or 11
    // (transparency); image receives the bitmap fill's image, else 0.
    void GetFillStyleData(void* record, int kind, short* image = nullptr) const;
    // The style sent to target; styleId receives its id, or -1 when the
    // value makes no style. The transport's result (S_OK when nothing needs
    // sending).
    HRESULT CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId, int kind) const;

    int m_nType = FILL_SOLID;
    int m_nCenterX = 50;
    int m_nCenterY = 50;
    int m_nAngle = 0;
    int m_nSteps = 50;
    short m_hBitmap = 0;
    int m_bTile = 0;
    int m_nTileWidth = 50000;
    int m_nTileHeight = 50000;
    CColor m_Color{0xFFFFFFu};

private:
    unsigned m_nStops = 0;
    FillValueStop* m_pStops = nullptr;

public:
    int m_bTransformWithObject = 0;

private:
    void copyFrom(const CFillValue& other);
    void release();
};

class CLineValue {
public:
    CLineValue();
    CLineValue(const CLineValue& other);
    CLineValue& operator=(const CLineValue& other);
    virtual ~CLineValue();

    // Copies of the curves; a null curve leaves no arrow at that end.
    void SetArrows(const tagFMEGAPPLINE* start, float startWidth, const tagFMEGAPPLINE* end, float endWidth);
    // The 56-byte pen record; returns record.
    tagMORPENSTYLEDATA* GetPenStyleData(tagMORPENSTYLEDATA* record) const;
    // The arrows first, then the pen; styleId -1 and S_OK for no pen.
    HRESULT CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId) const;

    int m_bNoPen = 0;
    int m_nWidth = 0;
    CColor m_Color{0u};
    int m_nJoin = PENJOIN_BEVEL;
    int m_nCap = PENCAP_FLAT;
    float m_fCalligraphyAngle = 0; // degrees
    int m_nCalligraphyStretch = 100;
    int m_nMiterLimit = 2;
    DWORD m_dwPattern1 = kSolidPatternWord;
    DWORD m_dwPattern2 = kSolidPatternWord;
    tagFMEGAPPLINE* m_pStartArrow = nullptr;
    tagFMEGAPPLINE* m_pEndArrow = nullptr;
    float m_fStartArrowWidth = 0;
    float m_fEndArrowWidth = 0;
    int m_bTransformWithObject = 0;

private:
    void copyArrows(const CLineValue& other);
    void releaseArrows();
};

// Shadow types as the value holds them.
enum : int {
    SHADOWVALUE_NONE = 0,
    SHADOWVALUE_COLOR = 1,
    SHADOWVALUE_BRIGHTNESS = 2,
    SHADOWVALUE_SOFT = 3,
    SHADOWVALUE_TRANSPARENT = 4,
};
// The editors' list order ("None", "Color", "Brightness", "Transparent", "Soft") to types.
inline constexpr int kShadowTypeOfListPosition[5] = {SHADOWVALUE_NONE, SHADOWVALUE_COLOR, SHADOWVALUE_BRIGHTNESS,
                                                     SHADOWVALUE_TRANSPARENT, SHADOWVALUE_SOFT};

class CShadowValue {
public:
    CShadowValue();
    CShadowValue(const CShadowValue& other) = default;
    CShadowValue& operator=(const CShadowValue& other) = default;
    ~CShadowValue() = default;

    // The 40-byte shadow record, zeroed first.
    void GetShadowStyleData(tagMORSHADOWSTYLEDATA* record) const;
    HRESULT CreateStyleTransport(IUnknown* target, void* context, DWORD flags, LONG* styleId) const;

    int m_nType = SHADOWVALUE_SOFT;
    int m_bRelative = 0;
    int m_nOffsetX = 5000;
    int m_nOffsetY = 5000;
    float m_fRelativeX = 10.0f; // percent of the object's size
    float m_fRelativeY = 10.0f;
    float m_fSkew = 0; // degrees
    int m_nTransparency = 0;
    int m_nBrightness = 0;
    CColor m_Color{RGB(128, 128, 128)};
    int m_nBlur = 5000;
};
