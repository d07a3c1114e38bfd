// FakeFontClient: a cache client that makes outlines and font metrics on the
// heap and keeps count of everything handed out and given back.
#pragma once

#include "kmf/interfaces/cache.h"
#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"

#include <map>
#include <set>

// The reference count is only a number: Release never deletes, so the test owns the object and can
// keep it on the stack. After balanced use, outlines and blocks are back at 0.
class FakeFontClient final : public IMorCacheClient {
public:
    // Refuses even IUnknown, so the client is reachable only through the pointer the test passes.
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }

    STDMETHODIMP MakeGlyph(WCHAR ch, tagMEGAPPLINE** outline, ABC* abc) override
    {
        // Counted before the failure check, so refused characters count as calls too.
        ++glyphCalls;
        if (failGlyphs.count(ch)) return E_OUTOFMEMORY;
        // abc and outline are independent and either may be null. A character without an entry in
        // widths gets 1 + 10 + 1, an advance of 12.
        if (abc) {
            auto it = widths.find(ch);
            *abc = it != widths.end() ? it->second : ABC{1, 10, 1};
        }
        if (outline) {
            // The line count carries the character, so tests can tell
            // outlines apart.
            *outline = new tagMEGAPPLINE{nullptr, static_cast<INT>(ch)};
            ++outlines;
        }
        return S_OK;
    }
    // Null is accepted and not counted, so the balance covers real outlines only.
    STDMETHODIMP FreeGlyphOutline(tagMEGAPPLINE* outline) override
    {
        if (outline) {
            delete outline;
            --outlines;
        }
        return S_OK;
    }
    STDMETHODIMP MakeFontData(tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics) override
    {
        // Failed calls are counted here as well, and they allocate nothing.
        ++metricsCalls;
        if (failMetrics) return E_FAIL;
        if (kerning) {
            *kerning = new tagKERNINGDATA{0, nullptr};
            ++blocks;
        }
        // The height is ascent minus the negative descent: 800 - (-200) = 1000 by default.
        if (metrics) {
            *metrics = new OUTLINETEXTMETRICA{};
            (*metrics)->otmSize = sizeof(OUTLINETEXTMETRICA);
            (*metrics)->otmMacAscent = macAscent;
            (*metrics)->otmMacDescent = macDescent;
            (*metrics)->otmMacLineGap = macLineGap;
            (*metrics)->otmTextMetrics.tmHeight = macAscent - macDescent;
            ++blocks;
        }
        return S_OK;
    }
    STDMETHODIMP FreeFontData(tagKERNINGDATA* kerning, OUTLINETEXTMETRICA* metrics) override
    {
        // Each part is counted on its own, so a call that made both added 2 and may be undone in
        // two steps.
        if (kerning) {
            delete kerning;
            --blocks;
        }
        if (metrics) {
            delete metrics;
            --blocks;
        }
        return S_OK;
    }

    int refs = 0;
    int outlines = 0; // outlines made and not freed
    int blocks = 0;   // metrics and kerning blocks made and not freed
    int glyphCalls = 0;
    int metricsCalls = 0;
    bool failMetrics = false;
    // Characters for which MakeGlyph reports E_OUTOFMEMORY.
    std::set<WCHAR> failGlyphs;
    std::map<WCHAR, ABC> widths;
    int macAscent = 800;
    int macDescent = -200;
    UINT macLineGap = 50;
};
