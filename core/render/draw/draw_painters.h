// The shape painter that draw contexts hand each device outline to, in one
// table so that tests can watch which painter a context chose and with what.
// Library-internal, shared by the files of this folder and their tests.
//
// The defaults are the geometry kernel's shape painter and the GDI's fonts. Tests install a fake
// through KmfInstallDrawPainters (render/draw_painters_testing.h), never a product module.
#pragma once

#include "kmf/export.h"
#include "kmf/records/device.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

struct IMorMapper;
struct IMorColorTransform;

struct KMFDRAWPAINTERS {
    UINT cbSize; // sizeof(KMFDRAWPAINTERS)
    // One styled outline in device pixels into dc (the context's target, or
    // the memory DC of an anti-aliasing mask or fill image).
    void (*PaintShape)(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, IMorColorTransform* transform,
                       tagFillStylePack* fill, tagPenStylePack* pen, tagRECT* fillRect, tagDEVICETYPE* device);
    // The fonts of loose glyphs (one per angle that differs by more than
    // 0.001 from the one before).
    HFONT (*CreateFont)(const LOGFONTA* font);
};

namespace kmf {

// The table in force: every entry set.
const KMFDRAWPAINTERS& DrawPainters();

} // namespace kmf
