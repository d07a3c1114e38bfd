// The print program's layout template component: a template file of pages,
// each with the layers "mask" (cell rectangles), "draw" (text objects), "bmp"
// (the pictures placed for a sheet) and "other", edited and printed through
// four interfaces. The template is a versioned text file (kmeprint.kpl);
// lengths are hundredths of a millimetre, the page's top-left corner is 0, 0.
// Every method is named for what it does; its slot number in the interface is
// written beside it.
#pragma once

#include "win/gdi.h"
#include "win/unknwn.h"

#include <string>

// Opaque handles the interfaces hand out: a drawing context, a layer of one
// page and an object. They stay valid while the template object lives (a
// removed picture's handle is never reused).
using HTCONTEXT = struct TemplateContextTag*;
using HTLAYER = struct TemplateLayerTag*;
using HTOBJECT = struct TemplateObjectTag*;

KV_GUID(IID_ITemplateFile, 0x99CB2615, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);
KV_GUID(IID_ITemplateDocument, 0x99CB2611, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);
KV_GUID(IID_ITemplateObjects, 0x99CB2612, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);
KV_GUID(IID_ITemplateView, 0x99CB2625, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);

// The text settings of a text object (read by GetTextSettings, given back to
// SetText); 120 bytes as the callers reserve them.
struct TemplateTextSettings {
    char face[64];
    INT height; // hundredths of a millimetre
    INT weight; // 400 normal, 700 bold
    INT align;  // 0 left, 1 centre, 2 right
    BYTE reserved[44];
};
static_assert(sizeof(TemplateTextSettings) == 120);

// The print settings records of PrintPage: A {0x30006, 1, 1, 1, 4}; B the
// scale in percent, then 0, 1, 1, nine zeros, the first and the last page.
struct TemplatePrintSettingsA {
    INT values[5];
};
struct TemplatePrintSettingsB {
    float scale;
    INT values[12];
    INT firstPage, lastPage;
};

struct ITemplateFile : IUnknown {
    // Slot 10: reads the template (flags 0x40000001); negative on failure
    // (missing, unreadable or damaged file).
    virtual HRESULT Open(const char* path, DWORD flags, INT reserved1, INT reserved2, HWND owner) = 0;
};

struct ITemplateDocument : IUnknown {
    // Slot 6: the "bmp" layer of every page is present (created beside
    // "other" when missing).
    virtual HRESULT ResetLayer(const char* layer, const char* besides) = 0;
    // Slot 7: removes the objects placed in that layer on every page.
    virtual HRESULT ClearLayer(const char* layer) = 0;
    // Slot 9: the layer's flags {visible, locked, printable}; an empty layer.
    virtual HRESULT SetLayerFlags(const char* layer, const INT flags[3]) = 0;
    // Slot 12 and 13: a drawing context for the calls below.
    virtual HRESULT GetContext(HTCONTEXT* context, INT kind) = 0;
    virtual HRESULT ReleaseContext(HTCONTEXT context) = 0;
    // Slot 14: the named layer of a page (pages from 1); negative when absent.
    virtual HRESULT FindLayer(HTLAYER* layer, INT page, const char* name) = 0;
    // Slot 19: prints the pages firstPage..lastPage of settings B on the DC
    // as pages of the DC's print job: the job (named jobName) is started at
    // the first page printed and ended by EndPrintJob. Negative without a
    // DC or when the job cannot be started.
    virtual HRESULT PrintPage(HDC dc, const TemplatePrintSettingsA* a, const TemplatePrintSettingsB* b,
                              const char* jobName) = 0;
    // Ends the print job PrintPage started on the DC (no slot: the program
    // tells the component when its job ends). FALSE when none was running.
    virtual BOOL EndPrintJob(HDC dc) = 0;
    // The page count of the template (no slot).
    virtual INT PageCount() = 0;
};

struct ITemplateObjects : IUnknown {
    // Slot 3: moves the object into the layer.
    virtual HRESULT MoveToLayer(HTOBJECT object, HTLAYER layer, INT reserved) = 0;
    // Slot 11: the named object of the layer; 0 when found.
    virtual HRESULT FindObject(HTOBJECT* object, HTLAYER layer, const char* name) = 0;
    // Slot 13, 16 and 20: the box of the objects measured since slot 16:
    // left, right, top, bottom.
    virtual HRESULT AddToMeasure(HTOBJECT object) = 0;
    virtual HRESULT BeginMeasure() = 0;
    virtual HRESULT GetMeasureBox(HTCONTEXT context, INT page, double box[4]) = 0;
    // Slot 30, 31 and 34: the frame's line, fill and shadow style (zeros:
    // none).
    virtual HRESULT SetLineStyle(HTOBJECT object, INT style) = 0;
    virtual HRESULT SetFillStyle(HTOBJECT object, INT style, INT colour, HTCONTEXT context) = 0;
    virtual HRESULT SetShadowStyle(HTOBJECT object, INT style) = 0;
    // Slot 69: a frame through the four corners (left, top), (right, top),
    // (right, bottom), (left, bottom) as eight doubles.
    virtual HRESULT CreateFrame(HTOBJECT* object, HTCONTEXT context, const double corners[8], INT closed, INT r1,
                                INT r2) = 0;
    // Slot 73, 74 and 75: the text of a text object.
    virtual HRESULT SetText(HTOBJECT object, HTCONTEXT context, const char* text, const TemplateTextSettings* settings,
                            INT reserved) = 0;
    virtual HRESULT BeginTextChange(HTOBJECT object) = 0;
    virtual HRESULT GetTextSettings(HTOBJECT object, HTCONTEXT context, INT reserved,
                                    TemplateTextSettings* settings) = 0;
    // Slot 76: a picture object through the four corners that takes over the
    // bitmap (a DIB section of 24 bits).
    virtual HRESULT CreatePicture(HTOBJECT* object, HTCONTEXT context, HBITMAP bitmap, const double corners[8]) = 0;
    // The text an object shows (no slot; what a preview or a test reads).
    virtual std::string TextOf(HTOBJECT object) = 0;
};

struct ITemplateView : IUnknown {
    // Slot 12 and 13 as ITemplateDocument's.
    virtual HRESULT GetContext(HTCONTEXT* context, INT kind) = 0;
    virtual HRESULT ReleaseContext(HTCONTEXT context) = 0;
    // Slot 16: the page's box (left, top, right, bottom).
    virtual HRESULT GetPageBox(HTCONTEXT context, INT page, double box[4]) = 0;
    // Slot 22: draws the page, the box fitted into the rectangle of the DC
    // (proportions kept, centred).
    virtual HRESULT DrawPage(HDC dc, INT r1, const RECT* rect, INT page, HTCONTEXT context, const double box[4],
                             const INT drawSettings[5], INT zoom) = 0;
};

// A new template object (one reference), asked for ITemplateFile; NULL when
// out of memory. The component is linked, not loaded by name.
ITemplateFile* CreateLayoutTemplate();

// The template format, for the tools that write it and the fuzz target.
// FALSE for a damaged text (with the line in *errorLine).
BOOL ParseLayoutTemplate(const char* text, size_t size, int* errorLine);
inline constexpr const char* kLayoutMagic = "KPL";
inline constexpr int kLayoutVersion = 1;
