// Variants and arrays of automation.
#include "win/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <cstdint>

namespace {

// The element type of an array of integers, for SafeArrayGetVartype, in
// feature bits that no array of this layer uses otherwise.
constexpr unsigned kBoolTag = 0x0001u;
// VT_I2 and VT_BOOL elements have the same size, so cbElements alone cannot tell them apart and
// each needs its own tag. VT_I4 has none: it is what SafeArrayGetVartype reports when no bit
// matches.
constexpr unsigned kShortTag = 0x0002u;

// A size of 0 marks a type that arrays here cannot hold, and SafeArrayCreate refuses it.
ULONG elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return sizeof(BSTR);
    case VT_I2:
    case VT_BOOL: return sizeof(short);
    case VT_I4: return sizeof(LONG);
    default: return 0;
    }
}

// The header with its bounds.
size_t arrayBytes(UINT dims)
{
    // The bounds trail the header in the same allocation, so one free releases both.
    return offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * (dims ? dims : 1);
}

// Multiplies the bounds and returns false, leaving *count unset, if the product overflows size_t.
// Bounds of 2 and 3 give 6; a zero bound gives 0.
bool elementCount(const SAFEARRAY* psa, size_t* count)
{
    size_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const size_t c = psa->rgsabound[d].cElements;
        // Testing c first avoids dividing by zero for an empty dimension.
        if (c && n > SIZE_MAX / c) return false;
        n *= c;
    }
    *count = n;
    return true;
}

// rgIndices[0] is the leftmost dimension, which is the last bound stored.
HRESULT elementAddress(SAFEARRAY* psa, const LONG* indices, void** out)
{
    if (!psa || !indices) return E_INVALIDARG;
    size_t offset = 0;
    for (UINT i = 0; i < psa->cDims; ++i) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - i];
        // Widened before subtracting, since the difference of two LONGs may not fit in a LONG.
        // With lower bound -2 and 5 elements, indices -2 to 2 pass, and index 2 becomes 4.
        const long long rel = (long long)indices[i] - b.lLbound;
        if (rel < 0 || rel >= (long long)b.cElements) return DISP_E_BADINDEX;
        offset = offset * b.cElements + size_t(rel);
    }
    *out = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

} // namespace

void WINAPI VariantInit(VARIANT* pvarg)
{
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

// Releases what the variant owns and leaves it VT_EMPTY. If its array is locked, the error comes
// back and the variant keeps the array.
HRESULT WINAPI VariantClear(VARIANT* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // A reference's value stays the caller's.
    if (pvarg->vt & VT_BYREF) {
        VariantInit(pvarg);
        return S_OK;
    }
    // Tested before the plain types because VT_ARRAY is combined with the element type: an array
    // of strings is not equal to VT_BSTR and must not reach SysFreeString.
    if (pvarg->vt & VT_ARRAY)
        hr = SafeArrayDestroy(pvarg->parray);
    else if (pvarg->vt == VT_BSTR)
        SysFreeString(pvarg->bstrVal);
    else if (pvarg->vt == VT_DISPATCH && pvarg->pdispVal)
        pvarg->pdispVal->Release();
    if (FAILED(hr)) return hr;
    VariantInit(pvarg);
    return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // The new value is completed here before the destination is touched, so running out of memory
    // leaves the destination as it was.
    VARIANT copy = *pvargSrc;
    // A reference is copied as the same reference.
    const bool reference = (pvargSrc->vt & VT_BYREF) != 0;
    if (!reference && (pvargSrc->vt & VT_ARRAY)) {
        copy.parray = nullptr;
        if (pvargSrc->parray && !(copy.parray = SafeArrayCopy(pvargSrc->parray))) return E_OUTOFMEMORY;
    } else if (pvargSrc->vt == VT_BSTR && pvargSrc->bstrVal) {
        copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (pvargSrc->vt == VT_DISPATCH && pvargSrc->pdispVal) {
        // The reference is taken before the destination is cleared; if both variants hold the same
        // object, it cannot drop to zero in between.
        pvargSrc->pdispVal->AddRef();
    }
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The destination could not be cleared, for example because its array is locked, so the
        // duplicate or added reference is given back.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound)
{
    const ULONG size = elementSize(vt);
    // SafeArrayCopy has room for 64 bounds on its stack, so the two limits must change together.
    if (!size || cDims == 0 || cDims > 64 || !rgsabound) return nullptr;
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, arrayBytes(cDims)));
    if (!psa) return nullptr;
    psa->cDims = USHORT(cDims);
    psa->cbElements = size;
    psa->fFeatures = USHORT(vt == VT_BSTR ? FADF_BSTR : vt == VT_BOOL ? kBoolTag : vt == VT_I2 ? kShortTag : 0u);
    // Callers pass the leftmost dimension first; it is stored last.
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    size_t count = 0;
    if (!elementCount(psa, &count) || (count && count > SIZE_MAX / size)) {
        std::free(psa);
        return nullptr;
    }
    // Zeroed memory makes every string slot null, which SafeArrayPutElement and SafeArrayDestroy
    // rely on when they free slots. An empty array still gets one element's space, so a null
    // result always means failure.
    psa->pvData = std::calloc(count ? count : 1, size);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt) return E_INVALIDARG;
    if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & kBoolTag)
        *pvt = VT_BOOL;
    else if (psa->fFeatures & kShortTag)
        *pvt = VT_I2;
    else
        *pvt = VT_I4;
    return S_OK;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa) return S_OK;
    // Checked before anything is freed, so a refused call leaves the array whole.
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_BSTR) {
        size_t count = 0;
        elementCount(psa, &count);
        auto* items = static_cast<BSTR*>(psa->pvData);
        for (size_t i = 0; i < count; ++i) SysFreeString(items[i]);
    }
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound) return E_INVALIDARG;
    // Dimensions count from 1 at the left: with three, nDim 1 reads rgsabound[2] and nDim 3 reads
    // rgsabound[0].
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 5 with 3 elements gives 7, and an empty dimension
    // gives one less than its lower bound.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = LONG((long long)b.lLbound + (long long)b.cElements - 1);
    return S_OK;
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    void* at = nullptr;
    const HRESULT hr = elementAddress(psa, rgIndices, &at);
    if (FAILED(hr)) return hr;
    if (psa->fFeatures & FADF_BSTR) {
        // For strings pv is the BSTR itself, not a pointer to one, and null stores a null string.
        // The array keeps its own copy.
        const auto text = static_cast<BSTR>(pv);
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy) return E_OUTOFMEMORY;
        auto* slot = static_cast<BSTR*>(at);
        // Freed only after the copy succeeded, so a failure keeps the old string, and passing the
        // slot's own string works.
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    if (!pv) return E_INVALIDARG;
    std::memcpy(at, pv, psa->cbElements);
    return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (!pv) return E_INVALIDARG;
    void* at = nullptr;
    const HRESULT hr = elementAddress(psa, rgIndices, &at);
    if (FAILED(hr)) return hr;
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR text = *static_cast<BSTR*>(at);
        // The caller receives its own string to free. The length comes from SysStringLen, so
        // embedded nulls survive.
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(pv) = copy;
        return S_OK;
    }
    std::memcpy(pv, at, psa->cbElements);
    return S_OK;
}

SAFEARRAY* WINAPI SafeArrayCopy(SAFEARRAY* psa)
{
    if (!psa) return nullptr;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    SAFEARRAYBOUND bounds[64];
    // Turned back to leftmost first, because SafeArrayCreate reverses the bounds again.
    for (UINT i = 0; i < psa->cDims; ++i) bounds[i] = psa->rgsabound[psa->cDims - 1 - i];
    SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds);
    if (!copy) return nullptr;
    size_t count = 0;
    elementCount(psa, &count);
    if (vt != VT_BSTR) {
        std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
        return copy;
    }
    auto* from = static_cast<BSTR*>(psa->pvData);
    auto* to = static_cast<BSTR*>(copy->pvData);
    for (size_t i = 0; i < count; ++i) {
        if (!from[i]) continue;
        to[i] = SysAllocStringLen(from[i], SysStringLen(from[i]));
        if (!to[i]) {
            // Slots not yet reached are still null, so this frees just the strings copied so far.
            SafeArrayDestroy(copy);
            return nullptr;
        }
    }
    return copy;
}
