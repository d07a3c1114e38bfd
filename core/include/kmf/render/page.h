// The page renderer: one page of a document, outside any view, into a DC,
// colour and mask bitmaps, a Windows metafile or an enhanced metafile, in
// this order: paper and page frame, the layers of the master page and of
// the page with their objects, and the printer marks. Printing runs its
// sheets through renderPage.
#pragma once

#include "kmf/export.h"
#include "kmf/records/device.h"
#include "kmf/records/matrix.h"
#include "kmf/render/print.h"
#include "win/gdi.h"
#include "win/unknwn.h"

class CKWDoc;
class CMapper;
class CColor;
class CStdServer;
struct IMorDocument;
struct IMorStyleTable;
struct IMorDrawContext;
struct IMorMapper;

// Page-walk flags.
#define PAGEWALK_SELECTED 0x1u
#define PAGEWALK_NO_MASTER 0x2u
#define PAGEWALK_ALL_LAYERS 0x4u
#define PAGEWALK_VISIBLE 0x8u

using KmfPageProgressProc = void (*)(void* context);

// What the walk hands every object; the renderer tears it down.
struct tagPAGEDRAWSET {
    IMorDocument* pDocument;
    IMorStyleTable* pStyles;
    IMorDrawContext* pTarget;
    IMorDrawContext* pComposition;
    IMorDrawContext* pMask;
    short nCompositionImage;
    RECT rcComposition; // device rectangle of the composition image
    int bAntiAlias;
};

KMF_API long renderPage(CKWDoc* document, CColor* paper, const tagDOCPAGEINFO* info, CMapper* mapper, HBITMAP colour,
                        HDC dc, HBITMAP mask, HDC maskDC, int page, const RECT* clip, HRGN region,
                        tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                        const tagTRANSFORMMATRIX2D* matrix, KmfPageProgressProc progress, void* context);
KMF_API long renderDocument(CKWDoc* document, CColor* paper, HBITMAP colour, HDC dc, HBITMAP mask, HDC maskDC,
                            const RECT* client, int page, const RECT* documentRect, const RECT* clip, HRGN region,
                            tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                            const tagTRANSFORMMATRIX2D* matrix, KmfPageProgressProc progress, void* context);
KMF_API long renderDocumentToDC(CKWDoc* document, CColor* paper, HDC dc, HDC maskDC, const RECT* client, int page,
                                const RECT* documentRect, const RECT* clip, HRGN region, tagDEVICETYPE* deviceType,
                                DWORD flags, DWORD walk, int reducedResolution, KmfPageProgressProc progress,
                                void* context);
KMF_API long renderDocumentToBitmapsEx(CKWDoc* document, CColor* paper, HBITMAP colour, HBITMAP mask,
                                       const RECT* client, int page, const RECT* documentRect, const RECT* clip,
                                       HRGN region, tagDEVICETYPE* deviceType, DWORD flags, DWORD walk,
                                       int reducedResolution, const tagTRANSFORMMATRIX2D* matrix,
                                       KmfPageProgressProc progress, void* context);
KMF_API long renderDocumentToBitmaps(CKWDoc* document, CColor* paper, HBITMAP colour, HBITMAP mask, const RECT* client,
                                     int page, const RECT* documentRect, const RECT* clip, HRGN region,
                                     tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                                     KmfPageProgressProc progress, void* context);
// size (may be null) receives the picture's size in document units.
KMF_API long renderDocumentToMetafile(CKWDoc* document, HMETAFILE* out, int page, const RECT* documentRect,
                                      const RECT* clip, HRGN region, tagDEVICETYPE* deviceType, DWORD flags, DWORD walk,
                                      int reducedResolution, KmfPageProgressProc progress, void* context, SIZE* size);
KMF_API long renderDocumentToEnhMetafile(CKWDoc* document, HENHMETAFILE* out, int page, const RECT* documentRect,
                                         const RECT* clip, HRGN region, tagDEVICETYPE* deviceType, DWORD flags,
                                         DWORD walk, int reducedResolution, KmfPageProgressProc progress,
                                         void* context);

// One reference; null when out of memory.
KMF_API CMapper* makeDocumentMapper(CKWDoc* document, const RECT* client, const RECT* documentRect);
KMF_API void fillRectWithColor(HDC dc, CColor* colour, const RECT* rect);
KMF_API int pageIsOpaque(CKWDoc* document, int page, DWORD walk);
// 1 when some drawable object needs composition; with out, the union of
// their bounds.
KMF_API int findCompositeObjects(IMorStyleTable* styles, CStdServer* pages, int page, DWORD walk, RECT* out);
KMF_API long walkPageLayers(CStdServer* pages, int page, tagPAGEDRAWSET* set, DWORD walk, KmfPageProgressProc progress,
                            void* context);
KMF_API void drawPageFrame(HDC dc, IMorMapper* mapper, const tagDEVICETYPE* deviceType, DWORD flags, CKWDoc* document,
                           const RECT* client, const RECT* page, const RECT* desk);

// The metafile geometry: a window whose larger side is 32000 units and the
// client rectangle inset 1 % on each side. A zero side counts as one unit.
struct tagMETAFILEFRAME {
    LONG nWidth, nHeight;
    RECT rcClient;
};
KMF_API tagMETAFILEFRAME metafileFrameOf(const RECT* documentRect);

namespace kmf {
// Puts the renderers into the document's neighbour table.
KMF_API void InstallPageRenderer();
} // namespace kmf
