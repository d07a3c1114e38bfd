// The IUnknown part of an object, written once.
//
//   class CThing final : public KvComObject<CThing, KvIids<IThing, IID_IThing, IID_IThingBase>> { ... };
//
// KvComObject<Derived, Entries...> derives from each entry's interface and
// gives AddRef, Release and QueryInterface. The count starts at 0: whoever
// makes the object takes the first reference (KvQueryNewObject does that), and
// the last Release deletes the object through the virtual destructor, so a
// private or protected destructor in Derived is fine. A class whose makers
// hold the new object without an AddRef starts at 1 instead
// (KvComObject(BornReferenced{})).
//
// QueryInterface answers, in this order: IID_IUnknown with the first entry's
// interface; each entry's IIDs with that entry's interface (list the base
// IIDs of a derived interface in its entry when the object answers them); then
// Derived::QueryExtra(riid) when Derived declares it (public, or befriend
// KvComObject). QueryExtra gives the interface pointer to hand out (a tear-off,
// a nested interface, `this` for an IID chosen at run time) or nullptr; the
// pointer handed out gets one AddRef through itself. Anything else gives
// E_NOINTERFACE with *out cleared; a null out gives E_POINTER.
//
// The last Release calls Derived::LastRelease() when Derived declares it (a
// static object frees what it holds instead of being deleted); otherwise it
// deletes the object with the count held at 1, so that references the
// destructor's teardown takes and drops of the object do not delete it again.
// A constructor that hands the object out to parts that take and drop
// references holds it with `const SelfHold hold(this);`.
//
// KvUncounted<Derived, Entries...> answers the same way and counts nothing,
// for an object whose lifetime its user decides (on a frame, inside another
// object). The interfaces of an object that shares another's count (nested
// parts, aggregation) are in win/com_parts.h.
#pragma once

#include "win/interlocked.h"
#include "win/types.h"
#include "win/unknwn.h"

// One interface of an object and the IIDs that answer with it.
template <class I, const IID&... Iids>
struct KvIids {
    using Interface = I;
    static bool Matches(REFIID riid) { return ((riid == Iids) || ...); }
};

// The interface of self's first entry that answers riid (IID_IUnknown is
// none's), or null.
template <class... Entries, class Self>
IUnknown* KvFindEntry(Self* self, REFIID riid)
{
    IUnknown* found = nullptr;
    ((found || !Entries::Matches(riid) ? void() : void(found = static_cast<typename Entries::Interface*>(self))), ...);
    return found;
}

// QueryInterface's answer with the interface found (or null): one AddRef
// through it.
inline HRESULT KvHandOut(IUnknown* found, void** out)
{
    if (!found) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    found->AddRef();
    *out = found;
    return S_OK;
}

// The QueryInterface of an object whose entries are First, Rest...: IID_IUnknown
// with the first entry's interface, each entry's IIDs with its interface, then
// extra() (the object's QueryExtra, called from inside the object so that a
// private one is reached).
template <class First, class... Rest, class Self, class Extra>
HRESULT KvQueryEntries(Self* self, REFIID riid, void** out, Extra&& extra)
{
    if (!out) return E_POINTER;
    IUnknown* found =
        riid == IID_IUnknown ? static_cast<typename First::Interface*>(self) : KvFindEntry<First, Rest...>(self, riid);
    return KvHandOut(found ? found : extra(), out);
}

template <class Derived, class First, class... Rest>
class KvComObject : public First::Interface, public Rest::Interface... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        return KvQueryEntries<First, Rest...>(this, riid, out,
                                              [&] { return static_cast<Derived*>(this)->QueryExtra(riid); });
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG count = InterlockedDecrement(&m_cRef);
        if (count == 0) static_cast<Derived*>(this)->LastRelease();
        return static_cast<ULONG>(count);
    }

    // The hooks: IIDs beyond the entries, and what the last Release does.
    // Derived hides them to answer more or to outlive its count.
    IUnknown* QueryExtra(REFIID) { return nullptr; }
    void LastRelease()
    {
        m_cRef = 1;
        delete this;
    }

protected:
    KvComObject() = default;
    // An object born holding its maker's reference (count 1), for makers that
    // hand it to a holder at once; KvQueryNewObject is not for it.
    struct BornReferenced {};
    explicit KvComObject(BornReferenced) : m_cRef(1) {}
    KvComObject(const KvComObject&) = delete;
    KvComObject& operator=(const KvComObject&) = delete;
    virtual ~KvComObject() = default;

    // One reference for the scope of a constructor, given back without
    // deleting: the object leaves its constructor with a count of 0.
    class SelfHold {
    public:
        explicit SelfHold(KvComObject* object) : m_object(object) { InterlockedIncrement(&m_object->m_cRef); }
        ~SelfHold() { InterlockedDecrement(&m_object->m_cRef); }
        SelfHold(const SelfHold&) = delete;
        SelfHold& operator=(const SelfHold&) = delete;

    private:
        KvComObject* m_object;
    };

private:
    LONG m_cRef = 0;
};

// The same answers without a count: AddRef and Release give 1 and never
// delete; the object's user decides its lifetime.
template <class Derived, class First, class... Rest>
class KvUncounted : public First::Interface, public Rest::Interface... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        return KvQueryEntries<First, Rest...>(this, riid, out,
                                              [&] { return static_cast<Derived*>(this)->QueryExtra(riid); });
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    IUnknown* QueryExtra(REFIID) { return nullptr; }

protected:
    KvUncounted() = default;
    ~KvUncounted() = default;
};

// Hands a newly made object (count 0) out as riid. The maker's reference is
// taken and given back around the query, so a refused IID frees the object;
// nullptr (a failed new) gives E_OUTOFMEMORY.
template <class T>
HRESULT KvQueryNewObject(T* object, REFIID riid, void** out)
{
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

// The usual class object: no aggregation, one new object per CreateInstance
// from Derived::NewInstance() (a pointer to a new object whose count is 0,
// nullptr when out of memory), and LockServer passed to the module's lock
// function.
template <class Derived, void (*LockFn)(BOOL)>
class KvClassFactory : public KvComObject<Derived, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return KvQueryNewObject(static_cast<Derived*>(this)->NewInstance(), riid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        LockFn(lock);
        return S_OK;
    }
};
