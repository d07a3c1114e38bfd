// IMorColorTransform: turns the colours of a drawing into the colours a
// device or preview shows (replacement colour, brightness, inversion, CMYK
// separation plate), for single colours and for 24-bit images of the bitmap
// library. Created by colCreateColorTransform (kmf/runtime/color_transform.h).
#pragma once

#include "kmf/records/color.h"
#include "win/unknwn.h"

struct IMorColorTransform : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Clone(IMorColorTransform** out) = 0;
    // Accepts two arguments and has no effect.
    virtual HRESULT STDMETHODCALLTYPE Reserved(DWORD first, DWORD second) = 0;
    virtual HRESULT STDMETHODCALLTYPE TransformColor(const tagCOLORDATALITE* in, DWORD* outRgb) = 0;
    // Two 24-bit images of equal size; E_INVALIDARG otherwise.
    virtual HRESULT STDMETHODCALLTYPE TransformBitmap(short sourceImage, short destinationImage) = 0;
    // FALSE when colours pass unchanged (callers skip the transform).
    virtual BOOL STDMETHODCALLTYPE IsActive() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetReplaceColor(BOOL on, const tagCOLORDATALITE* colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReplaceColor(BOOL* on, tagCOLORDATALITE* colour) = 0;
    // 1 the colour, 2-5 the cyan, magenta, yellow, black plate; else white.
    virtual HRESULT STDMETHODCALLTYPE SetMode(int mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMode(int* mode) = 0;
    // Kept within -1.0 .. +1.0.
    virtual HRESULT STDMETHODCALLTYPE SetBrightness(float brightness) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddBrightness(float delta) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBrightness(float* brightness) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInvert(BOOL on) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInvert(BOOL* on) = 0;
    // Nonzero pushes the state; zero pops it (E_FAIL when none is saved).
    virtual HRESULT STDMETHODCALLTYPE SaveRestoreState(BOOL save) = 0;
};
