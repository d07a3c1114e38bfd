// Poly-polylines and mega packs: allocation, validation and access of packs,
// freeing and copying separately allocated records.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

// Integer packs.
KMF_CAPI int mpplMegaPackCalcSize(int lines, int points);
KMF_CAPI int mpplMegaPackCalcSizeFromMPPL(const tagMEGAPPLINE* mppl);
KMF_CAPI tagMEGAPACK* mpplMegaPackAlloc(int lines, int points);
KMF_CAPI void mpplMegaPackInit(tagMEGAPACK* pack, int lines, int points);
KMF_CAPI void mpplMegaPackAlloc_AssignPline(tagMEGAPACK* pack, int index, int points);
KMF_CAPI void mpplMegaPackAlloc_AssignPlineFromMPL(tagMEGAPACK* pack, int index, const tagMEGAPLINE* source);
KMF_CAPI tagMEGAPACK* mpplMegaPackAllocFromMPPL(const tagMEGAPPLINE* source);
KMF_CAPI void mpplMegaPackInitFromMPPL(tagMEGAPACK* block, const tagMEGAPPLINE* source, int unused);
KMF_CAPI void mpplMegaPackFree(void* pack);
// Byte copy of a valid pack; null for null, for a pack that fails validation
// or when memory runs out.
KMF_CAPI tagMEGAPACK* mpplMegaPackDuplicate(const tagMEGAPACK* pack);
// Checks a pack before use: cbSize against the line count and the point
// total it implies, the line records' offsets against the layout, every
// line's arrays inside the block, 4-byte alignment. TRUE when it may be read.
// The caller guarantees that cbSize bytes are readable; with data of a known
// length use mpplMegaPackValidateBlock.
KMF_CAPI BOOL mpplMegaPackValidate(const tagMEGAPACK* pack);
// The same for a block of which only cbAvailable bytes are known to exist.
KMF_CAPI BOOL mpplMegaPackValidateBlock(const void* block, SIZE_T cbAvailable);
// New pack with quadratic segments in cubic form; null for null, for an
// invalid pack, when nothing convertible is left or memory runs out.
KMF_CAPI tagMEGAPACK* mpplMegaPackReconvert(const tagMEGAPACK* pack);

// Access to a pack's lines. The line functions give null for an index out of
// range; they trust the pack (validate a foreign pack first).
KMF_CAPI tagMEGAPACKLINE* mpplMegaPackLine(tagMEGAPACK* pack, int index);
KMF_CAPI POINT* mpplMegaPackLinePoints(tagMEGAPACK* pack, int index);
KMF_CAPI INT* mpplMegaPackLineTypes(tagMEGAPACK* pack, int index);
// Fills view with a new line array whose points and types point into the
// pack, so that every poly-polyline operation can read (and change points of)
// the pack. FALSE, view emptied, when the pack fails validation or memory runs
// out. mpplMegaPackCloseMPPL frees the line array only.
KMF_CAPI BOOL mpplMegaPackOpenMPPL(tagMEGAPACK* pack, tagMEGAPPLINE* view);
KMF_CAPI void mpplMegaPackCloseMPPL(tagMEGAPPLINE* view);

// Float packs.
KMF_CAPI int fmpplFMegaPackCalcSize(int lines, int points);
KMF_CAPI int fmpplFMegaPackCalcSizeFromFMPPL(const tagFMEGAPPLINE* mppl);
KMF_CAPI tagFMEGAPACK* fmpplFMegaPackAlloc(int lines, int points);
KMF_CAPI void fmpplFMegaPackInit(tagFMEGAPACK* pack, int lines, int points);
KMF_CAPI void fmpplFMegaPackAlloc_AssignPline(tagFMEGAPACK* pack, int index, int points);
KMF_CAPI void fmpplFMegaPackAlloc_AssignPlineFromFMPL(tagFMEGAPACK* pack, int index, const tagFMEGAPLINE* source);
KMF_CAPI tagFMEGAPACK* fmpplFMegaPackAllocFromFMPPL(const tagFMEGAPPLINE* source);
KMF_CAPI void fmpplFMegaPackInitFromFMPPL(tagFMEGAPACK* block, const tagFMEGAPPLINE* source, int unused);
KMF_CAPI void fmpplFMegaPackFree(void* pack);
KMF_CAPI tagFMEGAPACK* fmpplFMegaPackDuplicate(const tagFMEGAPACK* pack);
KMF_CAPI BOOL fmpplFMegaPackValidate(const tagFMEGAPACK* pack);
KMF_CAPI BOOL fmpplFMegaPackValidateBlock(const void* block, SIZE_T cbAvailable);
KMF_CAPI tagMEGAPACKLINE* fmpplFMegaPackLine(tagFMEGAPACK* pack, int index);
KMF_CAPI tagFPOINT* fmpplFMegaPackLinePoints(tagFMEGAPACK* pack, int index);
KMF_CAPI INT* fmpplFMegaPackLineTypes(tagFMEGAPACK* pack, int index);
KMF_CAPI BOOL fmpplFMegaPackOpenFMPPL(tagFMEGAPACK* pack, tagFMEGAPPLINE* view);
KMF_CAPI void fmpplFMegaPackCloseFMPPL(tagFMEGAPPLINE* view);

// Scoped view of a pack as a poly-polyline.
class CMegaPackView {
public:
    explicit CMegaPackView(tagMEGAPACK* pack) { m_ok = mpplMegaPackOpenMPPL(pack, &m_view); }
    ~CMegaPackView() { mpplMegaPackCloseMPPL(&m_view); }
    CMegaPackView(const CMegaPackView&) = delete;
    CMegaPackView& operator=(const CMegaPackView&) = delete;
    bool ok() const { return m_ok != 0; }
    tagMEGAPPLINE* get() { return m_ok ? &m_view : nullptr; }

private:
    tagMEGAPPLINE m_view{nullptr, 0};
    BOOL m_ok = FALSE;
};

// Freeing separately allocated records (library new).
KMF_API void Delete(tagMEGAPPLINE* mppl);
KMF_API void Delete(tagMEGAPPLINE& mppl);
KMF_API void Delete(tagMEGAPLINE* line);
KMF_API void Delete(tagMEGAPLINE& line);
KMF_API void Delete(tagFMEGAPPLINE* mppl);
KMF_API void Delete(tagFMEGAPPLINE& mppl);
KMF_API void Delete(tagFMEGAPLINE* line);
KMF_CAPI void mtFreeMegaline(tagMEGAPPLINE* mppl);

// Copy and join helpers. To copy a line means new arrays with the same count,
// points, types and closed flag; to move lines hands their arrays over.
KMF_CAPI tagMEGAPPLINE* mtDuplicateMegaline(const tagMEGAPPLINE* source);
KMF_CAPI tagFMEGAPPLINE* mtDuplicateMegalineFF(const tagFMEGAPPLINE* source);
KMF_CAPI tagFMEGAPPLINE* DuplicateFMEGAPPLINE(const tagFMEGAPPLINE* source);
