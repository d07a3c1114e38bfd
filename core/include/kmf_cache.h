// The glyph cache (IMorCache): glyph outlines, widths and font metrics of up
// to 16 font objects with up to 64 glyphs each, handed out under locks.
#pragma once

#include "kmf_api.h"
#include "kmf_guids.h"
#include "mega_ppline.h"
#include "win/unknwn.h"

// A font's kerning pairs, amounts in document units.
struct tagKERNINGPAIR {
    WCHAR first;
    WCHAR second;
    INT amount;
};
static_assert(sizeof(tagKERNINGPAIR) == 8);
struct tagKERNINGDATA {
    INT count;
    tagKERNINGPAIR* pairs;
};

// What the cache asks of a client, the font object. Either output of the make
// operations may be null; S_FALSE means "nothing to give" (no outline for a
// space, no kerning pairs); E_OUTOFMEMORY / E_FAIL are failures.
struct IMorCacheClient : IUnknown {
    STDMETHOD(MakeGlyph)(WCHAR ch, tagMEGAPPLINE** outline, ABC* abc) PURE;
    STDMETHOD(FreeGlyphOutline)(tagMEGAPPLINE* outline) PURE;
    STDMETHOD(MakeFontData)(tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics) PURE;
    STDMETHOD(FreeFontData)(tagKERNINGDATA* kerning, OUTLINETEXTMETRICA* metrics) PURE;
};

// The handle of an uncached glyph lock.
#define CACHE_UNCACHED_GLYPH 0xFFFFFFFFu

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
    STDMETHOD(LockMetrics)(IMorCacheClient* client, TEXTMETRICA** textMetrics, tagKERNINGDATA** kerning,
                           OUTLINETEXTMETRICA** metrics, void** handle) PURE;
    STDMETHOD(UnlockMetrics)(IMorCacheClient* client, void* handle) PURE;
};
