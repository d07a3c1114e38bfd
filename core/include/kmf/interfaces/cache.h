// The glyph cache (IMorCache): glyph outlines, widths and font metrics of up
// to 16 font objects with up to 64 glyphs each, handed out under locks; and
// what the cache asks of its clients, the font objects (IMorCacheClient).
#pragma once

#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

// Either output of the make operations may be null; S_FALSE means "nothing
// to give" (no outline for a space, no kerning pairs); E_OUTOFMEMORY /
// E_FAIL are failures.
struct IMorCacheClient : IUnknown {
    STDMETHOD(MakeGlyph)(WCHAR ch, tagMEGAPPLINE** outline, ABC* abc) PURE;
    STDMETHOD(FreeGlyphOutline)(tagMEGAPPLINE* outline) PURE;
    STDMETHOD(MakeFontData)(tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics) PURE;
    STDMETHOD(FreeFontData)(tagKERNINGDATA* kerning, OUTLINETEXTMETRICA* metrics) PURE;
};

struct IMorCache : IUnknown {
    STDMETHOD(SetEnabled)(int enabled) PURE;
    STDMETHOD(Clear)() PURE;
    // 1 when the client has no slot.
    STDMETHOD(RemoveClient)(IMorCacheClient* client) PURE;
    // widths: A, B, C; box: left, top, right, bottom. Either may be null.
    STDMETHOD(GetGlyphInfo)(WCHAR ch, IMorCacheClient* client, int* widths, int* box) PURE;
    // The outline stays valid until UnlockGlyph with the handle.
    STDMETHOD(LockGlyph)(WCHAR ch, IMorCacheClient* client, tagMEGAPPLINE** outline, DWORD* handle) PURE;
    STDMETHOD(UnlockGlyph)(IMorCacheClient* client, DWORD handle, tagMEGAPPLINE* outline) PURE;
    // textMetrics points into the outline metrics. The handle must be given
    // back with UnlockMetrics whatever the result.
    STDMETHOD(LockMetrics)
    (IMorCacheClient* client, TEXTMETRICA** textMetrics, tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics,
     void** handle) PURE;
    STDMETHOD(UnlockMetrics)(IMorCacheClient* client, void* handle) PURE;
};
