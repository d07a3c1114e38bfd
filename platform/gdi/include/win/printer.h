// Printer DCs: print jobs on CUPS destinations or into PDF files through Qt
// Print Support, drawn through the same DC layer as every other DC (onto a
// QPainter of the job), and the printer escapes.
//
// A printer DC's device coordinates are printer pixels of the printable area
// (LOGPIXELSX by LOGPIXELSY per inch), origin at its top-left corner;
// PHYSICALOFFSETX/Y tell the unprintable margins. Output outside
// StartPage/EndPage is not drawn.
//
// PASSTHROUGH on a printer DC takes only the PostScript the suite itself sends,
// in device pixels: comment lines ("%%...") are kept as the document's
// comments (the PDF's creator field), and the clip operators gsave, newpath,
// moveto, lineto, curveto, closepath, eoclip and grestore clip what the page
// draws afterwards. Everything else is ignored, never executed. Display,
// memory and metafile DCs refuse every escape.
#pragma once

#include "win/types.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_COPIES 0x00000100
#define DM_PRINTQUALITY 0x00000400
#define DM_YRESOLUTION 0x00002000
#define DM_COLLATE 0x00008000
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11

// The device settings a print dialog hands out; the layer reads the paper
// (size or length and width in tenths of a millimetre), the orientation, the
// resolution (dmPrintQuality as dots per inch across, dmYResolution down),
// the copies and their collation, each where dmFields says so.
struct DEVMODEA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};
using LPDEVMODEA = DEVMODEA*;

// A print job's description (20 bytes in the 32-bit layout): an output name
// prints into that PDF file instead of the DC's destination.
struct DOCINFOA {
    INT cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
using LPDOCINFOA = DOCINFOA*;

#define SP_ERROR (-1)

// DeviceCapabilitiesA: the most copies the destination makes of a job itself.
#define DC_COPIES 18

// A print destination as the print dialogs list it. The strings end in a
// zero within their arrays (longer ones are cut).
struct KVPRINTERINFO {
    CHAR name[256]; // the device name CreateDCA and DeviceCapabilitiesA take
    CHAR port[256]; // where the queue sends its jobs (its device address), or ""
    CHAR type[128]; // make and model
    CHAR location[128];
    CHAR comment[128]; // the queue's description
    CHAR status[64];   // "Ready", "Printing", "Stopped" or "Error"
    BOOL isDefault;    // the print system's default destination
};

// Escapes.
#define QUERYESCSUPPORT 8
#define PASSTHROUGH 19
#define POSTSCRIPT_PASSTHROUGH 4115

// The page of a PDF printer DC: paper size and unprintable margins in
// millimetres, resolution in dots per inch.
struct KVPRINTERPAGE {
    double widthMm, heightMm;
    double marginLeftMm, marginTopMm, marginRightMm, marginBottomMm;
    INT dpiX, dpiY;
};

KV_EXTERN_C
{
    // device: a destination that the print system lists (QPrinterInfo), or a
    // file name ending in ".pdf" (A4, 600 dpi, no margins, unless dm says
    // otherwise); driver "DISPLAY" gives a screen DC. Unknown destinations:
    // null with ERROR_INVALID_PRINTER_NAME. Needs the Qt GUI application.
    KV_EXPORT HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* dm);
    // A job id above 0, or SP_ERROR (no printer DC, a job already running,
    // the output cannot be created).
    KV_EXPORT INT WINAPI StartDocA(HDC hdc, const DOCINFOA* di);
    KV_EXPORT INT WINAPI StartPage(HDC hdc);
    KV_EXPORT INT WINAPI EndPage(HDC hdc);
    // Finishes the job: the PDF file appears complete, or the job goes to the
    // destination.
    KV_EXPORT INT WINAPI EndDoc(HDC hdc);
    // Discards the job: no file, nothing sent.
    KV_EXPORT INT WINAPI AbortDoc(HDC hdc);
    // QUERYESCSUPPORT (in: the INT escape) answers 1 for the escapes a printer
    // DC takes; PASSTHROUGH and POSTSCRIPT_PASSTHROUGH (in: a 16-bit length
    // and that many bytes; count at least that length) give the length taken,
    // 0 where refused.
    KV_EXPORT INT WINAPI Escape(HDC hdc, INT escape, INT count, LPCSTR in, LPVOID out);

    // DC_COPIES: the most copies the destination makes of one job (a CUPS
    // queue's copies-supported; 1 for a PDF file, and for a queue whose
    // server does not answer). -1 with ERROR_INVALID_PRINTER_NAME for an
    // unknown destination, -1 with ERROR_NOT_SUPPORTED for other capabilities.
    // Port, output and dm are not needed for it.
    KV_EXPORT INT WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output,
                                             const DEVMODEA* dm);
    // The destinations of the print system (CUPS queues as Qt Print Support
    // lists them), then those tests install; at most count are written to
    // list (null: none). The number there are.
    KV_EXPORT INT kvGdiEnumPrinters(KVPRINTERINFO * list, INT count);

    // A PDF printer DC with the given page (null: A4, 600 dpi, no margins).
    KV_EXPORT HDC kvGdiCreatePdfPrinterDC(LPCSTR path, const KVPRINTERPAGE* page);
    // The comment lines a printer DC's job has kept, each ending in '\n'
    // (without the "%%"); the length, or the size needed with a null buffer.
    KV_EXPORT INT kvGdiGetPrinterComments(HDC hdc, LPSTR buffer, INT size);
}
