// The draw context's object, its style packs and its anti-aliasing state,
// shared by the files of this folder.
#pragma once

#include <vector>

#include "kmf/guids.h"
#include "kmf/interfaces/draw_context.h"
#include "draw_painters.h"
#include "kmf/records/styles.h"
#include "kmf/render/outline_list.h"
#include "win/com_object.h"

struct IMorStyle;

namespace kmf::draw {

// The twelve words of the drawing state that SaveRestoreState keeps.
struct DrawState {
    HDC dc = nullptr;
    short image = 0;
    short second = 0;
    DWORD reserved = 0;
    DWORD flags = 0;
    LONG fillId = 1;
    LONG penId = 0;
    LONG style3 = -1;
    LONG style4 = -1;
    RECT deviceClip{0, 0, 0, 0};
};

// The fill pack of a style id, built for one painting call.
class FillPack {
public:
    FillPack(IMorStyleTable* styles, LONG id);
    tagFillStylePack* get() { return m_pack.lpFillData ? &m_pack : nullptr; }

private:
    tagFillStylePack m_pack{nullptr, 0};
};

// The pen pack of a style id with its arrow heads viewed in place while the
// table keeps the styles.
class PenPack {
public:
    PenPack(IMorStyleTable* styles, LONG id);
    ~PenPack();
    PenPack(const PenPack&) = delete;
    PenPack& operator=(const PenPack&) = delete;
    tagPenStylePack* get() { return m_pack.lpPenData ? &m_pack : nullptr; }

private:
    void OpenArrow(IMorStyleTable* styles, IMorStyle* pen, UINT slot, tagFMEGAPPLINE& view, tagFMEGAPPLINE*& head,
                   float& setBack);
    tagPenStylePack m_pack{nullptr, nullptr, 0, nullptr, 0, 0};
    tagFMEGAPPLINE m_start{nullptr, 0};
    tagFMEGAPPLINE m_end{nullptr, 0};
};

// The anti-aliasing state of one context (present only when set up).
struct AAState {
    tagTRANSFORMMATRIX2D matrix{1, 0, 0, 1, 0, 0};
    tagCOLORDATALITE white{0, 0xFFFFFF, nullptr};
    int factor = 4;
    HDC memoryDC = nullptr;
    short clipMask = 0;
    short coverage = 0;
    short fillImage = 0;
    SIZE memoryClip{-1, -1}; // the clip the memory DC keeps, {-1, -1} for none known
    bool complete = false;
};

class CDrawContext;

AAState* SetupAntialias(CDrawContext& context);
void FreeAntialias(AAState* state);
void PaintAntialiased(CDrawContext& context, IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen);

// Union of the outlines' bounds (with the pen when it draws), all zero for
// none.
RECT ListBounds(IMorOutlineList* list, tagPenStylePack* pen);
// Document rectangle to a device rectangle through all four corners.
RECT MapRectCorners(IMorMapper* mapper, const RECT& r);
// Empty (FALSE) when they do not meet; edges are inclusive.
bool Intersect(RECT& out, const RECT& a, const RECT& b);

class CDrawContext final : public KvComObject<CDrawContext, KvIids<IMorDrawContext, IID_IMorDrawContext>> {
public:
    CDrawContext() = default;
    HRESULT Init(DWORD flags, HDC dc, IMorMapper* mapper, IUnknown* document, RECT* clip, tagDEVICETYPE* device,
                 short image, short second, DWORD reserved);

    // IMorDrawContext
    STDMETHODIMP GetMapper(IMorMapper** out) override;
    STDMETHODIMP GetDocument(IMorDocument** out) override;
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override;
    STDMETHODIMP GetColorTransform(IMorColorTransform** out) override;
    STDMETHODIMP GetClipRect(RECT* out) override;
    STDMETHODIMP GetDeviceType(tagDEVICETYPE** out) override;
    STDMETHODIMP SetROP2(int mode, int* oldMode) override;
    STDMETHODIMP SaveRestoreState(BOOL push) override;
    STDMETHODIMP GetTarget(HDC* dc, int* image, int* second, DWORD* reserved) override;
    STDMETHODIMP SetTarget(HDC dc, int image, int second, DWORD reserved) override;
    STDMETHODIMP GetFlags(DWORD* flags) override;
    STDMETHODIMP SetFlags(DWORD flags) override;
    STDMETHODIMP AddFlags(DWORD bits) override;
    STDMETHODIMP RemoveFlags(DWORD bits) override;
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, const POINT* viewShift,
                             const POINT* clientShift, float factor) override;
    STDMETHODIMP SetStyle(LONG id, int kind, LONG* oldId) override;
    STDMETHODIMP BeginPath() override;
    STDMETHODIMP EndPath() override;
    STDMETHODIMP AbortPath() override;
    STDMETHODIMP ClearPath() override;
    STDMETHODIMP FillOutlines() override;
    STDMETHODIMP StrokeOutlines() override;
    STDMETHODIMP FillAndStrokeOutlines() override;
    STDMETHODIMP GetOutlines(IUnknown** list) override;
    STDMETHODIMP SetOutlines(IUnknown* list) override;
    STDMETHODIMP ReleaseObject(IUnknown* object) override;
    STDMETHODIMP CreatePathBuilder(IUnknown** builder) override;
    STDMETHODIMP AddMegaline(const tagMEGAPPLINE* outline) override;
    // AddMegaline without the copy: the caller keeps the outline unchanged
    // until it ends the path (AbortPath, or the next BeginPath and EndPath).
    HRESULT AddLentMegaline(const tagMEGAPPLINE* outline);
    void DropList(IMorOutlineList*& list);
    STDMETHODIMP DrawBitmap(const POINT* corners, LONG bitmapStyle) override;
    STDMETHODIMP DrawCrossedFrame(const POINT* corners) override;
    STDMETHODIMP DrawBlend(const tagMEGAPPLINE* const* shapes, int shapeCount, const LONG* penIds, const LONG* fillIds,
                           int idCount, const void* ramp, int rampCount, float angle, int steps) override;
    STDMETHODIMP DrawText(const void* frame, LONG textStyle, LONG style, const WCHAR* text) override;
    STDMETHODIMP DrawTextObject(const void* frame, LONG textStyle) override;
    STDMETHODIMP DrawGlyphs(const POINT* positions, const float* angles, const WCHAR* codes, int count, LONG fontStyle,
                            float scale, const tagCOLORDATALITE* colour) override;
    STDMETHODIMP Reserved37() override;
    STDMETHODIMP Reserved38(void* argument) override;
    STDMETHODIMP EndDraw() override;
    ~CDrawContext() override;

    // The painter choice of outline painting step 4 and the blend steps.
    void PaintChosen(IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen);
    void PaintPlain(IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen);
    void RecomputeImageFlags();
    // While held, the target's raster operation is read once and kept until
    // the context's own SetROP2, a change of target or a caller given the
    // device context (GetTarget): for a renderer's walk over many objects,
    // which nobody else draws into meanwhile.
    void HoldRop(bool hold);
    int Rop();

    DrawState state;
    IMorDocument* document = nullptr;
    IMorStyleTable* styles = nullptr;
    IMorMapper* mapper = nullptr;
    IMorColorTransform* colors = nullptr;
    tagDEVICETYPE device{0, 1, 4, 0};
    RECT documentClip{0, 0, 0, 0};
    IMorOutlineList* current = nullptr;
    IMorOutlineList* path = nullptr;
    IMorOutlineList* m_spareList = nullptr; // an emptied path list kept for the next path
    AAState* aa = nullptr;
    bool m_ropHeld = false;
    HDC m_ropDc = nullptr; // the device context m_rop was read from, while held
    int m_rop = 0;

private:
    HRESULT PaintOutlines(bool fill, bool stroke);
    void DrawFrame(const POINT* device, bool hairline);

    // The blue pen of hairline outlines, made at the first and kept while
    // the context lives: the selection's marks paint thousands of outlines
    // through one context, each selecting it and putting the old pen back.
    HPEN m_hairlinePen = nullptr;
    // That pen and the null brush stay selected from one hairline paint to
    // the next (two selections per pass, not four per outline); whatever else
    // reaches the target puts the caller's objects back first.
    HDC m_heldDc = nullptr;
    HGDIOBJ m_heldOldPen = nullptr;
    HGDIOBJ m_heldOldBrush = nullptr;

public:
    void PutBackHeldObjects();

private:
    struct Saved {
        DrawState state;
        Saved* next;
    };
    Saved* m_saved = nullptr;
};

DWORD Quality(const CDrawContext& c);
int AAMethod(const CDrawContext& c);

// Characters outside a font's code page (unicode_glyphs.cpp).
// The character at codes[i]: a surrogate pair gives its code point and units 2.
char32_t CodePointAt(const WCHAR* codes, int count, int i, int* units);
// Whether the code page has a code of its own for the character, and its bytes.
bool CodePageHolds(char32_t ch, UINT codePage, char* bytes, int* n);
// Fills the glyph of the DC's font (or of the face substituted for the
// character) with its origin at a device point; false when it has no outline.
bool FillGlyphOutline(HDC dc, char32_t ch, POINT origin, COLORREF colour);

} // namespace kmf::draw
