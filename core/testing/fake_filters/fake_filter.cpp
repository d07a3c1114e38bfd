/*
 * Answers filter queries from fields the test sets and logs the arguments of some of them, so a
 * test can steer code that walks the filter list and then check what it asked. Each fake is
 * reference counted and deletes itself at zero. The guard owns the reference each fake is made
 * with, while registering hands the same object to the filter list.
 */
#include "fake_filter.h"

#include <algorithm>

FakeFilterInfo* FakeFilterInfo::Make(const char* name, DWORD capabilities, DWORD kind, const char* extensions)
{
    auto* f = new FakeFilterInfo;
    f->name = name;
    f->capabilities = capabilities;
    f->kind = kind;
    f->extensions = extensions;
    return f;
}

STDMETHODIMP FakeFilterInfo::QueryInterface(REFIID riid, void** out)
{
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FakeFilterInfo::Release()
{
    const ULONG left = --refs;
    if (left == 0) {
        // Written before the delete, because the pointer is a member of the object.
        if (destroyed) *destroyed = true;
        delete this;
    }
    return left;
}

STDMETHODIMP_(const char*) FakeFilterInfo::GetDialogFilter(int dialogKind)
{
    lastDialogKind = dialogKind;
    return dialogText;
}

STDMETHODIMP_(LONG) FakeFilterInfo::TestSource(tagMorFilterSource* source)
{
    testedKinds.push_back(source ? source->kind : 0);
    return test ? test(source) : 0;
}

STDMETHODIMP FakeFilterInfo::GetClassId(CLSID* out)
{
    // On failure the caller's class id stays unwritten.
    if (FAILED(classResult)) return classResult;
    *out = clsid;
    return classResult;
}

// A null array asks for the count alone and is not logged. With formats 3, capacity 2 and
// overclaim 1, two entries are filled and 3 is returned.
STDMETHODIMP_(ULONG) FakeFilterInfo::GetDataObjectFormats(tagMorFormatDescriptor* array, ULONG capacity)
{
    if (!array) return formats;
    offered.push_back(capacity);
    const ULONG n = std::min(formats, capacity);
    for (ULONG i = 0; i < n; ++i) {
        array[i] = tagMorFormatDescriptor{};
        array[i].format.cfFormat = static_cast<CLIPFORMAT>(firstFormat + i);
        array[i].name = name.c_str();
    }
    return n + overclaim;
}

STDMETHODIMP_(LONG) FakeFilterInfo::TestFormat(FORMATETC* format)
{
    // 0 means the format is accepted; a null format is refused.
    return format && format->cfFormat == readsFormat ? 0 : 1;
}

FilterListGuard::~FilterListGuard()
{
    ieFreeFilters();
    for (FakeFilterInfo* f : fakes) f->Release();
}

FakeFilterInfo* FilterListGuard::Add(FakeFilterInfo* fake)
{
    fakes.push_back(fake);
    return fake;
}

FakeFilterInfo* FilterListGuard::Register(const char* name, DWORD capabilities, DWORD kind, const char* extensions)
{
    FakeFilterInfo* f = Add(FakeFilterInfo::Make(name, capabilities, kind, extensions));
    // The size is taken after Add, so the first fake gets id 1, the second 2, and no two
    // registered through one guard share a class.
    f->SetClass(static_cast<unsigned long>(fakes.size()));
    ieRegisterFilter(f, nullptr);
    return f;
}
