// CInterfacePtr: the owning holder of one interface pointer, bound to the
// interface's IID. It owns one reference of the held interface and releases
// it exactly once: when reassigned, released or destroyed.
//
// COM-style reference convention: objects start at zero and whoever creates
// them adds the first reference; nothing here is a CObjBase.
//
//   CInterfacePtr<IMorStyle, IID_IMorStyle> style;
//   style = unknown;                 // QueryInterface for IID_IMorStyle
//   table->GetStyle(&style.m_p);     // getters may write straight in
//   style.m_p->Apply(...);
#pragma once

#include "win/unknwn.h"

template <class I, const IID& Iid>
class CInterfacePtr {
public:
    CInterfacePtr() : m_p(nullptr) {}
    virtual ~CInterfacePtr() { Release(); }

    // Empties the holder, then asks object for the holder's IID straight into
    // the held pointer and returns that result (the holder stays empty on
    // failure). A null object only empties the holder. The object is kept
    // alive for the call, so even a pointer that only this holder owned is
    // safe to pass.
    HRESULT operator=(IUnknown* object)
    {
        if (!object) {
            Release();
            return S_OK;
        }
        object->AddRef();
        Release();
        void* out = nullptr;
        HRESULT hr = object->QueryInterface(Iid, &out);
        if (FAILED(hr) || !out) {
            if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
            if (out) static_cast<IUnknown*>(out)->Release();
            out = nullptr;
        }
        m_p = static_cast<I*>(out);
        object->Release();
        return hr;
    }

    // Clears the field before releasing, so that code reached from the
    // interface's Release sees an empty holder.
    void Release()
    {
        if (I* held = m_p) {
            m_p = nullptr;
            held->Release();
        }
    }

    I* operator->() const { return m_p; }
    operator I*() const { return m_p; }

    I* m_p;

private:
    CInterfacePtr(const CInterfacePtr&) = delete;
    CInterfacePtr& operator=(const CInterfacePtr&) = delete;
};
