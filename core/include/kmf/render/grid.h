// Grid and guidelines: the settings operations the document object calls
// when the user changes them (they tell the views through the document's
// view manager by draw-state bits), the snapping of points to the grid and
// to guidelines, and the painters of grid dots, grid lines and guidelines.
#pragma once

#include "kmf/export.h"
#include "kmf/records/document.h"
#include "win/gdi.h"

struct IMorDocumentViews;
struct IMorMapper;
class CStdServer;
class CStdNode;

#define GRID_DOTS 0x1u
#define GRID_LINES 0x2u
#define GRID_SNAP 0x4u
#define GRID_VISIBLE 0x8u

// View draw-state bits driven by these settings.
#define DRAWSTATE_FRAME 0x10u
#define DRAWSTATE_REGMARKS 0x20u
#define DRAWSTATE_CROPMARKS 0x40u
#define DRAWSTATE_DOCINFO 0x80u
#define DRAWSTATE_DATETIME 0x100u
#define DRAWSTATE_GRID_DOTS 0x200u
#define DRAWSTATE_GRID_LINES 0x400u
#define DRAWSTATE_GUIDES 0x800u
#define DRAWSTATE_MASTER_GUIDES 0x1000u
#define DRAWSTATE_COLORBAR 0x2000u
#define DRAWSTATE_MASTER 0x10000u

// Every operation takes a record to change and, where named, the view
// manager, which may be null (then only the record changes).
KMF_API void gridInitDefaults(tagGRIDDATA* grid);
KMF_API void gridApplyViewFlags(const tagGRIDDATA* grid, IMorDocumentViews* views);
KMF_API void gridSetVisible(tagGRIDDATA* grid, IMorDocumentViews* views, int visible);
KMF_API void gridSetType(tagGRIDDATA* grid, IMorDocumentViews* views, unsigned type);
KMF_API void gridSetStep(tagGRIDDATA* grid, IMorDocumentViews* views, LONG x, LONG y);
KMF_API void gridSetDisplayStep(tagGRIDDATA* grid, IMorDocumentViews* views, LONG step);
KMF_API void gridSetOption(tagGRIDDATA* grid, IMorDocumentViews* views, LONG lineStep);
// 1 when snapped; 0 (out untouched) unless snapping and visibility are on.
KMF_API int gridSnapPoint(const tagGRIDDATA* grid, IMorMapper* mapper, const POINT* in, POINT* out, LONG* remainderX,
                          LONG* remainderY, int snapX, int snapY);
// One coordinate to its grid line; a step of 0 or less leaves it as it is.
KMF_API LONG snapToGridLine(LONG origin, LONG step, LONG value, LONG* remainder);

KMF_API void guidelinesInitDefaults(tagDOCUMENTSETTINGS* settings);
KMF_API void guidelinesApplyViewFlags(const tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views);
KMF_API void guidelinesSetPageVisible(tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views, int visible);
KMF_API void guidelinesSetMasterVisible(tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views, int visible);
// Non-zero when a guideline snapped; in, out, dx and dy go to each list.
KMF_API int guidelinesSnapPoint(const tagDOCUMENTSETTINGS* settings, IMorMapper* mapper, CStdServer* pages, int page,
                                const POINT* in, POINT* out, int* dx, int* dy);
KMF_API void settingsApplyViewFlags(const tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views);

// Painters; the area is in document units.
KMF_API void drawGridDots(const tagGRIDDATA* grid, HDC dc, IMorMapper* mapper, const RECT* area);
KMF_API void drawGridLines(const tagGRIDDATA* grid, HDC dc, IMorMapper* mapper, const RECT* area);
KMF_API void drawPageGuidelines(CStdServer* pages, int page, HDC dc, IMorMapper* mapper, const RECT* area);
KMF_API void drawMasterGuidelines(CStdServer* pages, HDC dc, IMorMapper* mapper, const RECT* area);
KMF_API void drawSingleGuideline(CStdServer* pages, int page, CStdNode* guideline, HDC dc, IMorMapper* mapper,
                                 const RECT* area, int master);
