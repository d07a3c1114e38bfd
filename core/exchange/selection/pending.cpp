// The edit commands still to come answer E_NOTIMPL.
#include "selection.h"

// Transform, perspective, parameter and copy calls end here at once: they read no argument, so the
// item list, its summary and the document stay as they were, no change event goes out and no undo
// step opens.
STDMETHODIMP CSelection::Transform(const tagTRANSFORMMATRIX2D*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::Perspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::ClearTransformations()
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::ApplyParameters(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::Duplicate(const tagTRANSFORMMATRIX2D*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::MultipleCopy(IMorTransformPath*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSelection::MultipleCopyOnCurve(int, int, int)
{
    return E_NOTIMPL;
}
