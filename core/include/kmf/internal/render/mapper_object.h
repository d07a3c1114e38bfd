// CMapperObject: the IMorMapper of a view, a draw context or a drawing slice.
// Maps database units to view pixels through an affine matrix pair for
// positions and one for lengths; linked children follow every parameter
// change of their parent.
#pragma once

#include "kmf/internal/render/item_list.h"
#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "win/com_object.h"

namespace kmf::render {

// What SaveRestoreState saves and restores as one block.
struct MapperState {
    tagTRANSFORMMATRIX2D forward;
    tagTRANSFORMMATRIX2D inverse;
    tagTRANSFORMMATRIX2D length;
    tagTRANSFORMMATRIX2D inverseLength;
    double factor;    // pixels per database unit, never 0
    POINT viewOrigin; // database point shown at the client origin
    POINT clientOrigin;
};

// Born holding its maker's reference (count 1).
class CMapperObject final : public KvComObject<CMapperObject, KvIids<IMorMapper, IID_IMorMapper>> {
public:
    CMapperObject();
    CMapperObject(double factor, POINT clientOrigin, POINT viewOrigin, LONG step, POINT origin, BOOL readOnly);
    CMapperObject(const MapperState& state, LONG step, POINT origin);

    // IMorMapper
    STDMETHODIMP Clone(IMorMapper** out, BOOL independent) override;
    STDMETHODIMP MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                           const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapPointsF(const POINT* src, tagFPOINT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                            const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapRects(const RECT* src, RECT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                          const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapRectsF(const RECT* src, tagFRECT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                           const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE* megaline, tagMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* pre,
                             const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE* megaline, const tagTRANSFORMMATRIX2D* pre,
                                    const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapOutline(const tagMEGAPPLINE* megaline, tagFMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* pre,
                            const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE* outline, const tagTRANSFORMMATRIX2D* pre,
                                   const tagTRANSFORMMATRIX2D* post, DWORD flags) override;
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE* megaline) override;
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE* outline) override;
    STDMETHODIMP MapLengths(const LONG* src, LONG* dst, int count, DWORD flags) override;
    STDMETHODIMP MapLengthsF(const LONG* src, float* dst, int count, DWORD flags) override;
    STDMETHODIMP SnapToStep(const POINT* in, POINT* out, POINT* delta, BOOL doX, BOOL doY) override;
    STDMETHODIMP GetOrigin(POINT* out) override;
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, const POINT* viewShift,
                             const POINT* clientShift, float factor) override;
    STDMETHODIMP SaveRestoreState(BOOL save) override;

    // Used by CMapper: each pushes down the whole tree of linked children.
    void SetParameters(double factor, POINT clientOrigin, POINT viewOrigin, LONG step);
    void SetOrigin(POINT origin);
    bool AddChild(CMapperObject* child);
    void RemoveChild(CMapperObject* child);

    CMapperObject* Parent() const { return m_parent; }
    const MapperState& State() const { return m_state; }
    LONG Step() const { return m_step; }

private:
    ~CMapperObject() override;
    void RebuildMatrices();
    // pre, then the matrix the flags choose, then post.
    tagTRANSFORMMATRIX2D Effective(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
                                   DWORD flags) const;

    struct SavedState {
        MapperState state;
        SavedState* next;
    };

    CMapperObject* m_parent = nullptr;
    LONG m_step = 1;
    POINT m_origin{0, 0};
    BOOL m_readOnly = FALSE;
    MapperState m_state{};
    SavedState* m_saved = nullptr;
    CItemList m_children;
};

// Integer rounding of the mapped lengths: half away from zero.
LONG RoundHalfAway(double v);

// origin + (floor((x - origin) / step) + 1) * step: the next multiple of the
// step strictly beyond x, on either side of the origin.
LONG NextStepBeyond(LONG x, LONG origin, long long step);

} // namespace kmf::render
