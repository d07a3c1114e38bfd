// Seams of the device contexts that only tests use.
#pragma once

#include "win/gdi.h"

KV_EXTERN_C
{
    // Makes GetDeviceCaps(dc, index) return value (e.g. a display of 8 bits
    // per pixel). A DC made from dc by CreateCompatibleDC inherits the
    // overrides.
    KV_EXPORT void kvGdiSetDeviceCapsOverride(HDC dc, INT index, INT value);
    // The number of live GDI handles (objects and DCs, stock objects
    // included): leak checks.
    KV_EXPORT INT kvGdiHandleCount();
    // Called for every Escape on any DC with its arguments and result; null
    // removes it.
    using KvGdiEscapeRecorder = void (*)(HDC hdc, INT escape, INT count, const char* in, INT result, void* user);
    KV_EXPORT void kvGdiSetEscapeRecorder(KvGdiEscapeRecorder fn, void* user);

    // Print destinations that exist for the test only, listed after the
    // print system's: kvGdiEnumPrinters shows them, DeviceCapabilitiesA
    // answers DC_COPIES with maxCopies, and a printer DC made for one
    // (CreateDCA) writes its jobs as a PDF file into spoolPdf. A call
    // replaces the entries before; null or 0 removes them.
    struct KVTESTPRINTER {
        const char* name;
        const char* type;
        const char* location;
        const char* comment;
        INT maxCopies;
        const char* spoolPdf;
    };
    KV_EXPORT void kvGdiSetTestPrinters(const KVTESTPRINTER* printers, INT count);
}
