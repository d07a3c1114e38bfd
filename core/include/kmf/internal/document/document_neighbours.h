// The services of styles and text (subsystem 4), of rendering and views
// (subsystem 5) and of the selection, tool host and data exchange (subsystem
// 6) that the document model calls, in one typed table: the style records'
// check and packing, the text data blocks and the text engine; the views of a
// document and their hold-off, the document's default mapper and user unit,
// the page renderers, the GDI helpers the guidelines and transparencies draw
// with, the styled outline lists; and the two parts of the document object
// that subsystem 6 builds (tool host, data transfer).
// Library-internal (see kmf/internal/README.md).
//
// Each subsystem installs its entries from its installer. Until then an
// entry holds its default, which says once in the debug output which service
// is missing and answers E_NOTIMPL, null or nothing; no default claims a
// success it did not have. Only tests install fakes (core/testing).
#pragma once

#include "kmf/internal/runtime/missing_service.h"

#include "kmf/records/device.h"
#include "kmf/records/document.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"

class CKWDoc;
class CPaint;
class CPaintServer;
class CMapper;
class CColor;
struct CUserUnit;
struct IMorView;
struct IMorMapper;
struct IMorToolHost;
struct IMorColorTransform;
struct IMorCommandProcessor;
struct IMorStyledOutlineList;
struct IMorTextEngine;
struct IMorDrawContext;
struct tagMEGAPPLINE;
struct tagMORTEXTDATA;
struct tagMORTEXTPARAGRAPH;
struct tagMORTEXTRUN;

// Called by a renderer once per object drawn, with the caller's context.
using KmfRenderStepProc = void (*)(void* context);

// What a renderer is asked to draw: the page and its rectangles in
// database units, the destination in device pixels.
struct KMFRENDERJOB {
    int nPage;
    const RECT* pSource;
    const RECT* pReference;
    HRGN hClip;
    const tagDEVICETYPE* pDeviceType;
    DWORD dwFlags;
    DWORD dwOptions;
    const CColor* pBackground; // the DC and bitmap forms; null for none
    KmfRenderStepProc pfnStep;
    void* pStepContext;
};

struct KMFDOCNEIGHBOURS {
    UINT cbSize; // sizeof(KMFDOCNEIGHBOURS)

    // ---- rendering and views (subsystem 5) ----
    // The list of views of a document: a new one bound to the model (one
    // reference), its references, a view made on a window and initialised
    // while the other views are held off (its IMorView with the view's one
    // reference, null on failure), the hold-off of every view but one, the
    // user origin of every view, and a walk over the views in creation order
    // (ViewAt gives the IMorView of a position with a reference).
    CPaintServer* (*PaintServerCreate)(CKWDoc* document);
    void (*PaintServerAddRef)(CPaintServer* server);
    void (*PaintServerRelease)(CPaintServer* server);
    IMorView* (*PaintServerAddView)(CPaintServer* server, HWND window, DWORD flags, const RECT* client);
    void (*PaintServerHandsOff)(CPaintServer* server, CPaint* except);
    void (*PaintServerRestore)(CPaintServer* server, CPaint* except);
    void (*PaintServerSetOrigin)(CPaintServer* server, const POINT* origin);
    void* (*PaintServerFirstView)(CPaintServer* server);
    void* (*PaintServerNextView)(CPaintServer* server, void* position);
    IMorView* (*PaintServerViewAt)(CPaintServer* server, void* position);

    // The user unit of a unit type (1 millimetre ... 6 pixel) and the
    // document's default mapper over a sheet unit and a user unit.
    CUserUnit* (*CreateUserUnit)(unsigned type);
    void (*DestroyUserUnit)(CUserUnit* unit);
    // Overwrites a user unit with a copy of another, names included; the
    // record stays where it is (the mappers hold its address).
    void (*CopyUserUnit)(CUserUnit* to, const CUserUnit* from);
    CMapper* (*CreateMapper)(const CSheetUnit* sheet, CUserUnit* unit);
    void (*ReleaseMapper)(CMapper* mapper);

    // The page renderers. RenderToMetafile writes the handle and the
    // picture's size in database units; RenderPrint with print option bits
    // 0x30000 draws nothing and writes the number of sheets.
    HRESULT (*RenderToDC)(IUnknown* document, HDC dc, const RECT* destination, const KMFRENDERJOB* job);
    HRESULT(*RenderToBitmaps)
    (IUnknown* document, HBITMAP colour, HBITMAP mask, const RECT* destination, const KMFRENDERJOB* job);
    HRESULT (*RenderToMetafile)(IUnknown* document, HMETAFILE* metafile, SIZE* size, const KMFRENDERJOB* job);
    HRESULT (*RenderToEnhMetafile)(IUnknown* document, HENHMETAFILE* metafile, const KMFRENDERJOB* job);
    HRESULT(*RenderPrint)
    (IUnknown* document, HDC printer, const tagDEVICETYPE* deviceType, const void* printOptions, LONG_PTR value,
     KmfRenderStepProc step, void* context, int* sheets);

    // GDI helpers: every step-th pixel of a row (or column) between two
    // coordinates set to a colour; a fill style drawn into a device rectangle.
    void (*HorizontalDottedLine)(HDC dc, int x0, int x1, int y, int step, COLORREF colour);
    void (*VerticalDottedLine)(HDC dc, int y0, int y1, int x, int step, COLORREF colour);
    void (*DrawFillPreview)(IMorMapper* mapper, HDC dc, RECT rect, const tagMORFILLSTYLEDATA* fill, short bitmap,
                            IMorColorTransform* transform);
    // A new styled outline list over the style table of styleSource (one
    // reference).
    HRESULT (*CreateStyledOutlineList)(IMorStyledOutlineList** out, IUnknown* styleSource);

    // ---- selection, tool host and data exchange (subsystem 6) ----
    // The document object's tool host and data-transfer parts, made as
    // aggregated objects of the document (owner): inner is the part's own
    // IUnknown, which the document holds; the part's interfaces forward
    // QueryInterface, AddRef and Release to the owner.
    HRESULT (*CreateToolHostPart)(IUnknown* owner, IUnknown** inner);
    // The host's tools taken off when the document closes (each is told it
    // leaves every view, then that it is removed).
    void (*ReleaseToolHostTools)(IUnknown* inner);
    HRESULT (*CreateDataTransferPart)(IUnknown* owner, IUnknown** inner);
    // The keyboard tracker's events go to the host from now on / no longer.
    void (*keyboardActivateHost)(IMorToolHost* host);
    void (*keyboardDeactivateHost)(IMorToolHost* host);
    // The metafile import of a metafile record (kind 57,
    // kmf/records/metafile_record.h): the picture's styles and objects go
    // back into the processor as records, with its flags and context, inside
    // one group; the import's result.
    HRESULT(*ImportMetafileRecord)
    (IMorCommandProcessor* processor, tagMORTRANSPORTHEADER* record, DWORD flags, void* context);

    // ---- styles and text (subsystem 4) ----
    // The check of a style record from outside (styleCheckRecord) and the
    // pack functions the blend's steps are written with (stylePack*,
    // kmf/text/style_records.h): a size, 0 on failure.
    HRESULT (*StyleCheckRecord)(const void* record, UINT cbAvailable, DWORD flags);
    UINT (*StylePackBitmap)(void* buffer, UINT size, short image);
    UINT(*StylePackPen)
    (void* buffer, UINT size, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour, INT corner, INT cap,
     INT miter, DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow, DWORD flags);
    UINT(*StylePackGradientFill)
    (void* buffer, UINT size, INT type, float centerX, float centerY, float angle, INT steps, UINT stopCount,
     const tagFILLSTOP* stops, DWORD kind, BOOL transform);
    UINT(*StylePackBitmapFill)
    (void* buffer, UINT size, BOOL tiled, INT tileWidth, INT tileHeight, LONG bitmapStyle, DWORD kind, BOOL transform);
    UINT (*StylePackSolidFill)(void* buffer, UINT size, COLORREF colour, DWORD kind, BOOL transform);
    // The text data block's check and entries (kmf/text/text_data.h), and
    // whether a text (a block, or a document's text style) is empty.
    BOOL (*TextDataValidate)(const tagMORTEXTDATA* block, SIZE_T cbAvailable);
    tagMORTEXTPARAGRAPH* (*TextDataParagraph)(tagMORTEXTDATA* block, DWORD paragraph);
    tagMORTEXTRUN* (*TextDataRun)(tagMORTEXTDATA* block, DWORD paragraph, DWORD run);
    BOOL (*TextIsEmptyStyleData)(const tagMORTEXTDATA* block);
    BOOL (*TextIsEmptyStyle)(IUnknown* document, LONG textStyle);
    // A new text engine (KmfCreateTextEngine, one reference).
    HRESULT (*CreateTextEngine)(IMorTextEngine** out);

    // ---- drawing (subsystem 5) ----
    // IMorDrawContext::AddMegaline for an outline that its object keeps
    // unchanged until it ends the path: the library's contexts take it
    // without a copy, any other context copies it.
    HRESULT (*LendOutline)(IMorDrawContext* context, const tagMEGAPPLINE* outline);
};

namespace kmf {

// The table in force: every entry set, to its default or to what was
// installed.
const KMFDOCNEIGHBOURS& DocNeighbours();

// Copies the entries that services sets (within its cbSize, non-null) over
// the table in force; null puts back the defaults.
void InstallDocNeighbours(const KMFDOCNEIGHBOURS* services);

// Reports each entry that still holds its default.
void ReportDocNeighbourDefaults(MissingReport report, void* context);

} // namespace kmf
