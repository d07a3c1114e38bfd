// The IUnknown of interfaces that share another object's identity and count,
// written once.
//
// KvForwardingPart<Derived, I, Own...>: an interface kept inside an object
// (a nested interface whose lifetime and identity are its owner's). AddRef
// and Release go to Derived::Outer(); QueryInterface answers the IIDs Own
// (none, usually) with this part and asks the outer object for any other.
//
//   class XPart final : public KvForwardingPart<XPart, IPart> {
//   public:
//       IUnknown* Outer() const { return m_owner; }
//       ...
//   };
//
// KvCountedPart<Derived, Entries...>: an object with an identity of its own
// whose count is another's (Derived::Outer(), which need only count): it
// answers as KvComObject does, and AddRef and Release go to the outer object.
//
// KvAggregatable<Derived, Entries...>: an object that another object can
// aggregate. Inner() is its own IUnknown: it alone counts the object's
// references (the last Release deletes the object through its virtual
// destructor) and answers IID_IUnknown with itself, each entry's IIDs with
// that entry's interface, then Derived::QueryExtra(riid) as KvComObject does.
// The object's interfaces send their IUnknown calls to the outer object
// given to the constructor or SetOuter, and to Inner() while there is none.
#pragma once

#include "win/com_object.h"

template <class Derived, class I, const IID&... Own>
class KvForwardingPart : public I {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (!((riid == Own) || ...)) return static_cast<Derived*>(this)->Outer()->QueryInterface(riid, out);
        if (!out) return E_POINTER;
        return KvHandOut(static_cast<I*>(this), out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<Derived*>(this)->Outer()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<Derived*>(this)->Outer()->Release(); }

protected:
    KvForwardingPart() = default;
    ~KvForwardingPart() = default;
};

template <class Derived, class First, class... Rest>
class KvCountedPart : public First::Interface, public Rest::Interface... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        return KvQueryEntries<First, Rest...>(this, riid, out,
                                              [&] { return static_cast<Derived*>(this)->QueryExtra(riid); });
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return static_cast<ULONG>(static_cast<Derived*>(this)->Outer()->AddRef());
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return static_cast<ULONG>(static_cast<Derived*>(this)->Outer()->Release());
    }

    IUnknown* QueryExtra(REFIID) { return nullptr; }

protected:
    KvCountedPart() = default;
    ~KvCountedPart() = default;
};

template <class Derived, class First, class... Rest>
class KvAggregatable : public First::Interface, public Rest::Interface... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return Controlling()->QueryInterface(riid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return Controlling()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Controlling()->Release(); }

    // The hook for IIDs beyond the entries that Inner() answers.
    IUnknown* QueryExtra(REFIID) { return nullptr; }

    IUnknown* Inner() { return &m_inner; }
    // The outer object (not referenced), null while there is none.
    IUnknown* Outer() const { return m_outer; }
    // The object behind an Inner() of this class.
    static Derived* FromInner(IUnknown* inner)
    {
        return inner ? static_cast<Derived*>(static_cast<InnerUnknown*>(inner)->m_object) : nullptr;
    }

protected:
    explicit KvAggregatable(IUnknown* outer = nullptr) : m_outer(outer), m_inner(this) {}
    KvAggregatable(const KvAggregatable&) = delete;
    KvAggregatable& operator=(const KvAggregatable&) = delete;
    virtual ~KvAggregatable() = default;

    // Not counted.
    void SetOuter(IUnknown* outer) { m_outer = outer; }

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(KvAggregatable* object) : m_object(object) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** out) override
        {
            if (!out) return E_POINTER;
            if (riid == IID_IUnknown) return KvHandOut(this, out);
            auto* object = static_cast<Derived*>(m_object);
            IUnknown* found = KvFindEntry<First, Rest...>(object, riid);
            return KvHandOut(found ? found : object->QueryExtra(riid), out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
        STDMETHODIMP_(ULONG) Release() override
        {
            const LONG count = InterlockedDecrement(&m_cRef);
            if (count == 0) delete m_object;
            return static_cast<ULONG>(count);
        }

        KvAggregatable* m_object;
        LONG m_cRef = 0;
    };

    IUnknown* Controlling() { return m_outer ? m_outer : &m_inner; }

    IUnknown* m_outer;
    InnerUnknown m_inner;
};
