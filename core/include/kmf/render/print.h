// Printing and printer marks: one print job over a range of pages, fitted,
// scaled or centred, in colour separations, tiled for billboards or banded
// through white bitmaps for pages with transparency, and the counting
// queries that print nothing. The marks painter draws registration and crop
// marks, the document information line, the date and the colour bar.
#pragma once

#include "kmf/export.h"
#include "kmf/records/device.h"
#include "win/gdi.h"

class CKWDoc;
class CMapper;
struct IMorMapper;

// What the document information mark prints.
struct tagDOCPAGEINFO {
    const char* pszDocName; // may be null
    int nPageCount;
    int nPage;
};

struct tagPRINTOPTIONS {
    DWORD dwFlags;  // PRINTOPT_*
    int nScale;     // percent
    int nCopies;    // 0 is taken as 1
    int nFirstPage; // page indexes, inclusive
    int nLastPage;
    int nTileColumn;        // 1-based; the first result in queries
    int nTileRow;           // the second result in queries
    int nReducedResolution; // dpi of banded sheets; 0: the printer's own
    int nSelectedTiles;
    const int* pTileColumns;
    const int* pTileRows;
};

#define PRINTOPT_SEPARATIONS 0x1u
#define PRINTOPT_CYAN 0x2u
#define PRINTOPT_MAGENTA 0x4u
#define PRINTOPT_YELLOW 0x8u
#define PRINTOPT_BLACK 0x10u
#define PRINTOPT_SELECTED 0x20u
#define PRINTOPT_FIT 0x40u
#define PRINTOPT_CENTER 0x80u
#define PRINTOPT_CALLER_JOB 0x100u
#define PRINTOPT_TILES 0x1000u
#define PRINTOPT_SELECTED_TILES 0x2000u
#define PRINTOPT_TILE_ARRAYS 0x4000u
#define PRINTOPT_CROSS_MARKS 0x8000u
#define PRINTOPT_QUERY 0x10000u
#define PRINTOPT_COUNT 0x20000u
#define PRINTOPT_TILE_COUNT 0x40000u
#define PRINTOPT_TILE_SIZE 0x80000u

struct tagPRINTERCAPS {
    int nHorzSize, nVertSize;
    int nHorzRes, nVertRes;
    int nLogPixelsX, nLogPixelsY;
    int nPhysicalWidth, nPhysicalHeight;
    int nPhysicalOffsetX, nPhysicalOffsetY;
};

using KmfPrintProgressProc = void (*)(void* context);

// The result of the last page handled; a negative one ends the job.
KMF_API long renderPrintDocument(CKWDoc* document, HDC printer, tagDEVICETYPE* deviceType, tagPRINTOPTIONS* options,
                                 const char* documentName, KmfPrintProgressProc progress, void* context);
KMF_API void readPrinterCaps(HDC printer, tagPRINTERCAPS* caps);
KMF_API DWORD getPrintDrawingFlags(CKWDoc* document, DWORD start);
KMF_API void getPrintArea(RECT* out, CKWDoc* document, int page, const tagPRINTOPTIONS* options);
KMF_API void drawPrinterMarks(HDC dc, IMorMapper* mapper, const tagDEVICETYPE* deviceType, DWORD flags,
                              const RECT* page, const tagDOCPAGEINFO* info);
