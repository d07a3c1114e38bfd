// Records of the document model: the address of an object in a document,
// the notifications of the model, the zoom state a page remembers, the
// document settings, the statistics, and the transport records of pages,
// guideline lists and layers.
//
// In-memory records (object addresses, notifications, page blocks) hold real
// pointers and give sizeof as their size. Records that travel (settings,
// statistics, the transport records) keep their byte layout: offsets in
// place of pointers, sizes checked before use.
#pragma once

#include <cstddef>

#include "kmf/records/styles.h"
#include "win/types.h"

class CStdNode;
class CAbsObject;
struct IMorView;

// ---- page indexes and layer ids ---------------------------------------------
// Page 0 is the master page; page counts leave it out. Layers 0 and up are
// the ordinary layers from the bottom, the same index on every page; the
// system layers stand for parts of the document settings.
enum : int {
    LAYER_GRID = -1,
    LAYER_GUIDELINES = -2,
    LAYER_MASTER_GUIDELINES = -3,
    LAYER_MASTER_PAGE = -4,
    LAYER_PREPRESS_MARKS = -5,
    LAYER_PAGE_FRAME = -6,
};

// Flag bits of an ordinary layer.
#define DOCLAYER_VISIBLE 0x1u
#define DOCLAYER_LOCKED 0x2u
#define DOCLAYER_PRINTABLE 0x4u
#define DOCLAYER_FLAGS_MASK 0x7u

// ---- the address of an object -----------------------------------------------
struct tagOBJECTDATA {
    CStdNode* pLayerNode;  // node of the layer in its page's layer list
    CStdNode* pPageNode;   // node of the page in the page list
    CStdNode* pObjectNode; // node in the layer's object list
    CAbsObject* pObject;   // its node object; no reference
};

// ---- notifications ------------------------------------------------------------
// The tool events 400-599 that announce changes of the document.
enum : int {
    DOCNOTIFY_UNIT_CHANGED = 400,
    DOCNOTIFY_OBJECT_INSERTED = 423,
    DOCNOTIFY_OBJECTS_DELETING = 424,
    DOCNOTIFY_OBJECT_CHANGED = 425,
    DOCNOTIFY_OBJECT_MOVING = 426,
    DOCNOTIFY_OBJECT_MOVED = 427,
    DOCNOTIFY_OBJECT_REPLACING = 428,
    DOCNOTIFY_OBJECT_REPLACED = 429,
    PAGE_POSTADD = 433,
    DOCNOTIFY_PAGE_REMOVING = 434,
    PAGE_POSTDEL = 435,
    DOCNOTIFY_PAGE_SHOWN = 436,
    DOCNOTIFY_GUIDELINE_MOVING = 439,
    DOCNOTIFY_GUIDELINE_MOVED = 440,
    DOCNOTIFY_VIEW_ZOOMED = 420,
};

#define MORNOTIFY_OBJECT 0u
#define MORNOTIFY_PAGE 1u

// The data of the page and object notifications.
struct tagMORDOCNOTIFY {
    DWORD cbSize; // sizeof(tagMORDOCNOTIFY)
    DWORD dwKind; // MORNOTIFY_*
    union {
        ULONG_PTR nCount; // objects: how many addresses
        IMorView* pView;  // pages: the view for 436, else null
    };
    union {
        LONG_PTR nPage;         // pages: the page index
        tagOBJECTDATA* pObject; // objects: one address or an array of nCount
    };
};

// The data of the layer notifications: 404-406 (added, removing, removed)
// name one layer; 401 and 402 (parameters being set, set) the layer and its
// parameter codes and values.
struct tagMORLAYERNOTIFY {
    DWORD cbSize; // sizeof(tagMORLAYERNOTIFY)
    DWORD dwKind; // 0
    LONG nIndex;
};
struct tagMORLAYERPARAMSNOTIFY {
    DWORD cbSize; // sizeof(tagMORLAYERPARAMSNOTIFY)
    DWORD dwKind; // 0
    LONG nLayer;
    const int* pCodes;
    LONG_PTR* pValues;
    LONG nCount;
};

// The view record of the tool events that name a view (15, 18, 420, ...).
struct tagEVVIEWDATA {
    DWORD cbSize;    // sizeof(tagEVVIEWDATA)
    DWORD dwVersion; // 1
    IMorView* pView;
};

// ---- what a page remembers of its last view -------------------------------------
#define ZOOMSTATE_VALID 0x1u

struct tagMORZOOMSTATE {
    DWORD dwFlags; // ZOOMSTATE_VALID; bits 1 and 2 belong to the mapper
    RECT rcView;   // database units
};
static_assert(sizeof(tagMORZOOMSTATE) == 20 && offsetof(tagMORZOOMSTATE, rcView) == 4);

// ---- the sheet a mapper maps (database units are micrometres) --------------------
struct CSheetUnit {
    LONG nUnitsPerInch; // 25400
    LONG nReserved;
    LONG nWidth;
    LONG nHeight;
};
static_assert(sizeof(CSheetUnit) == 16);

// ---- a page taken out of its document --------------------------------------------
struct tagMORDETACHEDPAGE {
    CStdNode* pPage;     // holds the node's reference
    int nIndex;          // its index when it was taken out
    CStdNode* pPrevious; // the node it followed
};

// ---- document settings ---------------------------------------------------------------
// Display flags (dwDisplay).
#define DOCDISP_FRAME_SHOWN 0x001u
#define DOCDISP_FRAME_PRINTED 0x002u
#define DOCDISP_MARKS_SHOWN 0x004u
#define DOCDISP_MARKS_PRINTED 0x008u
#define DOCDISP_GUIDES_SHOWN 0x010u
#define DOCDISP_GUIDES_LOCKED 0x020u
#define DOCDISP_GUIDES_SNAP 0x040u
#define DOCDISP_MASTERGUIDES_SHOWN 0x080u
#define DOCDISP_MASTERGUIDES_LOCKED 0x100u
#define DOCDISP_MASTERGUIDES_SNAP 0x200u
#define DOCDISP_MASTER_SHOWN 0x400u
#define DOCDISP_MASTER_PRINTED 0x800u

inline constexpr DWORD kDocumentSettingsSize = 144;
inline constexpr LONG kDeskWidth = 4242640;
inline constexpr LONG kDeskHeight = 3000000;
inline constexpr DWORD kSettingsLastWord = 25400;

struct tagDOCUMENTSETTINGS {
    DWORD cbSize;    // kDocumentSettingsSize
    DWORD dwDisplay; // DOCDISP_*
    DWORD dwMarks;   // bits 0-4 the prepress marks drawn; 5-9 kept
    CLSID clsidUnit;
    tagRECORDCOLOR paper;
    LONG nPageWidth;
    LONG nPageHeight;
    LONG nMargins[4]; // left, top, right, bottom; added to the page edges
    LONG nOriginX;    // relative to the page's top-left corner
    LONG nOriginY;
    LONG nSnapRange; // of the guidelines, in view pixels
    DWORD dwGrid;    // bits 0-1 type, bit 2 snap, bit 3 shown
    LONG nGridStepX;
    LONG nGridStepY;
    LONG nGridDots;
    LONG nGridLines;
    LONG nActiveLayer;
    RECT rcDesk;
    RECT rcPage;
    LONG nAbsOriginX;
    LONG nAbsOriginY;
    DWORD dwLastWord; // kSettingsLastWord
};
static_assert(sizeof(tagDOCUMENTSETTINGS) == kDocumentSettingsSize);
// The paper colour is stored as the 12-byte record colour (palette as a
// 32-bit word); the model hands it out as a tagCOLORDATALITE view.
static_assert(sizeof(tagRECORDCOLOR) == 12);
static_assert(offsetof(tagDOCUMENTSETTINGS, dwMarks) == 8 && offsetof(tagDOCUMENTSETTINGS, clsidUnit) == 12 &&
              offsetof(tagDOCUMENTSETTINGS, paper) == 28 && offsetof(tagDOCUMENTSETTINGS, nPageWidth) == 40 &&
              offsetof(tagDOCUMENTSETTINGS, nMargins) == 48 && offsetof(tagDOCUMENTSETTINGS, nOriginX) == 64 &&
              offsetof(tagDOCUMENTSETTINGS, nSnapRange) == 72 && offsetof(tagDOCUMENTSETTINGS, dwGrid) == 76 &&
              offsetof(tagDOCUMENTSETTINGS, nGridStepX) == 80 && offsetof(tagDOCUMENTSETTINGS, nGridDots) == 88 &&
              offsetof(tagDOCUMENTSETTINGS, nGridLines) == 92 && offsetof(tagDOCUMENTSETTINGS, nActiveLayer) == 96 &&
              offsetof(tagDOCUMENTSETTINGS, rcDesk) == 100 && offsetof(tagDOCUMENTSETTINGS, rcPage) == 116 &&
              offsetof(tagDOCUMENTSETTINGS, nAbsOriginX) == 132 && offsetof(tagDOCUMENTSETTINGS, dwLastWord) == 140);

// The grid record: the five words of the document settings from dwGrid on.
struct tagGRIDDATA {
    DWORD dwFlags; // bits 0-1 type (1 dots, 2 lines), bit 2 snap, bit 3 visible
    LONG nStepX;   // document units
    LONG nStepY;
    LONG nDotStep;  // dots at every n-th grid point
    LONG nLineStep; // lines at every n-th grid line
};
static_assert(sizeof(tagGRIDDATA) == 20);

inline tagGRIDDATA* GridDataOf(tagDOCUMENTSETTINGS* settings)
{
    return reinterpret_cast<tagGRIDDATA*>(&settings->dwGrid);
}

// ---- statistics -------------------------------------------------------------------------
inline constexpr DWORD kDocStatisticsSize = 60;
inline constexpr int kObjectTypeSlots = 11;

struct tagMORDOCSTATISTICS {
    DWORD cbSize;                     // kDocStatisticsSize
    DWORD nPages;                     // without the master page
    DWORD nLayers;                    // ordinary layers
    DWORD nTypeSlots;                 // kObjectTypeSlots
    DWORD nObjects[kObjectTypeSlots]; // object nodes of type 0 to 10, every page
};
static_assert(sizeof(tagMORDOCSTATISTICS) == kDocStatisticsSize && offsetof(tagMORDOCSTATISTICS, nObjects) == 16);

// ---- transport records of pages, guideline lists and layers ---------------------------
enum : DWORD {
    DOCREC_POSITION = 1,
    DOCREC_PAGE = 33,
    DOCREC_GUIDELINES = 34,
    DOCREC_LAYER = 36,
};

// Kind 1: where the objects that follow in a transfer go.
struct tagMORPOSITIONRECORD {
    tagMORTRANSPORTHEADER head; // kind 1, no references, id -1
    LONG nPage;
    LONG nLayer;
};
static_assert(sizeof(tagMORPOSITIONRECORD) == 36 && offsetof(tagMORPOSITIONRECORD, nPage) == 28);

struct tagMORPAGERECORD {
    tagMORTRANSPORTHEADER head; // kind 33, no references, id -1
    tagMORZOOMSTATE zoom;
};
static_assert(sizeof(tagMORPAGERECORD) == 48 && offsetof(tagMORPAGERECORD, zoom) == 28);

// One guideline as it is read and written.
#define GUIDELINE_HORIZONTAL 0x1u
#define GUIDELINE_BOUNDED 0x2u

struct tagMORGUIDELINE {
    DWORD dwFlags; // GUIDELINE_*
    LONG nPosition;
    LONG nStart;
    LONG nEnd;
};
static_assert(sizeof(tagMORGUIDELINE) == 16);

// Kind 34: a count (at least 1) and the offset of the first entry counted
// from the count's own offset (8), then the entries.
struct tagMORGUIDELINELIST {
    tagMORTRANSPORTHEADER head;
    DWORD nCount;
    DWORD dwFirst;
};
inline constexpr DWORD kGuidelineListHead = 36;
inline constexpr DWORD kGuidelineListFirst = 8;
static_assert(sizeof(tagMORGUIDELINELIST) == kGuidelineListHead && offsetof(tagMORGUIDELINELIST, nCount) == 28);

// Kind 36: flags, the offset of the name counted from the flags' own offset
// (12), a value of the writer, the zero-terminated name.
struct tagMORLAYERRECORD {
    tagMORTRANSPORTHEADER head;
    DWORD dwFlags; // DOCLAYER_*
    DWORD dwName;
    LONG nValue;
};
inline constexpr DWORD kLayerRecordHead = 40;
inline constexpr DWORD kLayerRecordName = 12;
static_assert(sizeof(tagMORLAYERRECORD) == kLayerRecordHead && offsetof(tagMORLAYERRECORD, dwName) == 32);
