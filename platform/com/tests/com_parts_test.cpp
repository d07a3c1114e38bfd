/*
 * Tests objects that pass their reference counting on to another object: parts nested in an owner,
 * a part with its own identity, and an aggregatable object used inside an outer one or alone. The
 * classes name that other object through Outer(), and the expected counts in the tests show whose
 * counter a call reached. Queries take the same route unless the part answers the IID itself.
 * Owner, Inside and Outside share g_parts_live, which each test that creates them expects to find
 * at 0 again once the last reference is gone.
 */
#include "win/com_parts.h"

#include <gtest/gtest.h>

namespace {

KV_GUID(IID_IPartA, 0x7A1E0011, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);
KV_GUID(IID_IPartB, 0x7A1E0012, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);
KV_GUID(IID_IOuterOnly, 0x7A1E0013, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);

struct IPartA : IUnknown {
    virtual int A() = 0;
};
struct IPartB : IUnknown {
    virtual int B() = 0;
};

int g_parts_live = 0;

// An object with two nested parts: one answered through the owner alone,
// one that answers its own IID first.
class Owner final : public KvComObject<Owner, KvIids<IUnknown>> {
public:
    // The parts only store the pointer here; they must not call through it yet, as the owner is
    // still being constructed.
    Owner() : m_a(this), m_b(this) { ++g_parts_live; }

    // Names no IID of its own, so even a query for IPartA travels to the owner and is answered by
    // its QueryExtra.
    class PartA final : public KvForwardingPart<PartA, IPartA> {
    public:
        explicit PartA(Owner* owner) : m_owner(owner) {}
        Owner* Outer() const { return m_owner; }
        int A() override { return 1; }

    private:
        Owner* m_owner;
    };
    // Listing IID_IPartB makes the part answer that IID before it asks the owner. The owner does
    // not know the interface, so it can be reached only from the part.
    class PartB final : public KvForwardingPart<PartB, IPartB, IID_IPartB> {
    public:
        explicit PartB(Owner* owner) : m_owner(owner) {}
        Owner* Outer() const { return m_owner; }
        int B() override { return 2; }

    private:
        Owner* m_owner;
    };

    IUnknown* QueryExtra(REFIID riid) { return riid == IID_IPartA ? &m_a : nullptr; }

    PartA m_a;
    PartB m_b;

private:
    ~Owner() override { --g_parts_live; }
};

TEST(ComParts, NestedPartsShareTheOwnersIdentityAndCount)
{
    IUnknown* owner = nullptr;
    ASSERT_EQ(KvQueryNewObject(new Owner, IID_IUnknown, reinterpret_cast<void**>(&owner)), S_OK);
    IPartA* a = nullptr;
    ASSERT_EQ(owner->QueryInterface(IID_IPartA, reinterpret_cast<void**>(&a)), S_OK);
    // One reference came from KvQueryNewObject and one from the query for IPartA, so this is the
    // owner's third.
    EXPECT_EQ(a->AddRef(), 3u);
    EXPECT_EQ(a->Release(), 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, owner);
    identity->Release();

    // The owner does not answer IPartB: only the part itself does.
    IPartB* b = &static_cast<Owner*>(owner)->m_b;
    void* none = &b;
    EXPECT_EQ(owner->QueryInterface(IID_IPartB, &none), E_NOINTERFACE);
    IPartB* again = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IPartB, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, b);
    // The pointer b was taken directly from the member and holds no reference. Before this call
    // the count is 3, for owner, a and again.
    EXPECT_EQ(again->Release(), 2u);
    // The variable has type IPartB* but receives an IPartA pointer, so only its address and its
    // IUnknown methods may be used, never B().
    ASSERT_EQ(b->QueryInterface(IID_IPartA, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(a));
    again->Release();

    a->Release();
    EXPECT_EQ(owner->Release(), 0u);
    EXPECT_EQ(g_parts_live, 0);
}

// A part with an identity of its own, counted by an object that only counts.
struct Counter {
    unsigned AddRef() { return ++count; }
    unsigned Release() { return --count; }
    // Starts at 1 for the reference its holder already has. Reaching 0 deletes nothing, which
    // suits a counter living inside a part on the stack.
    unsigned count = 1;
};

class CountedPart final : public KvCountedPart<CountedPart, KvIids<IPartA, IID_IPartA>> {
public:
    Counter* Outer() { return &counter; }
    int A() override { return 1; }
    Counter counter;
};

TEST(ComParts, CountedPartAnswersItsOwnIidsAndCountsOnItsOwner)
{
    CountedPart part;
    IUnknown* unk = nullptr;
    ASSERT_EQ(part.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(part.counter.count, 2u);
    void* none = &unk;
    EXPECT_EQ(part.QueryInterface(IID_IPartB, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The count was 2 after the successful query; a result of 1 also shows that the refused query
    // took no reference.
    EXPECT_EQ(unk->Release(), 1u);
}

// An aggregatable object with two interfaces and one answered by its hook.
class Inside final : public KvAggregatable<Inside, KvIids<IPartA, IID_IPartA>> {
public:
    // A null outer is allowed and means that the object stands alone and counts on its own inner
    // IUnknown.
    explicit Inside(IUnknown* outer) : KvAggregatable(outer) { ++g_parts_live; }
    int A() override { return 1; }
    IUnknown* QueryExtra(REFIID riid) { return riid == IID_IPartB ? &m_b : nullptr; }

private:
    ~Inside() override { --g_parts_live; }

    struct PartB final : KvForwardingPart<PartB, IPartB> {
        explicit PartB(Inside* owner) : owner(owner) {}
        // Picks the object that controls lifetime: the outer one when aggregated, otherwise the
        // inner IUnknown. Always using Inner() would count on the wrong object inside an aggregate
        // and expose the wrong identity.
        IUnknown* Outer() const { return owner->Outer() ? owner->Outer() : owner->Inner(); }
        int B() override { return 2; }
        Inside* owner;
    };
    PartB m_b{this};
};

// The outer object: answers the inner object's interfaces through its inner IUnknown.
class Outside final : public KvComObject<Outside, KvIids<IUnknown>> {
public:
    Outside() : m_inner((new Inside(this))->Inner())
    {
        // The inner object starts with a count of 0, so this takes the single reference that the
        // destructor gives back. The inner object holds none on the outer in return; such a cycle
        // would keep both alive.
        m_inner->AddRef();
        ++g_parts_live;
    }
    IUnknown* QueryExtra(REFIID riid)
    {
        if (riid != IID_IPartA) return nullptr;
        IUnknown* found = nullptr;
        m_inner->QueryInterface(riid, reinterpret_cast<void**>(&found));
        // The inner query has counted its reference on this outer object, while a QueryExtra
        // result must be uncounted. Dropping it here takes the count from 2 back to 1 before the
        // base adds the caller's reference; the caller's existing one keeps the object alive
        // meanwhile.
        found->Release();
        return found;
    }
    IUnknown* m_inner;

private:
    ~Outside() override
    {
        // Brings the inner count from 1 to 0 and so deletes Inside, which is why both live objects
        // are gone after one outer Release.
        m_inner->Release();
        --g_parts_live;
    }
};

TEST(ComParts, AggregatedObjectCountsOnTheOuterAndDiesWithItsInner)
{
    IUnknown* outer = nullptr;
    ASSERT_EQ(KvQueryNewObject(new Outside, IID_IUnknown, reinterpret_cast<void**>(&outer)), S_OK);
    EXPECT_EQ(g_parts_live, 2);
    IPartA* a = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IPartA, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(a->AddRef(), 3u); // the outer's count
    a->Release();
    IUnknown* identity = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, outer);
    identity->Release();

    IUnknown* inner = static_cast<Outside*>(outer)->m_inner;
    EXPECT_EQ(Inside::FromInner(inner)->A(), 1);
    IUnknown* self = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    // The inner IUnknown answers IID_IUnknown with itself, unlike the interfaces of the inner
    // object, which lead to the outer identity.
    EXPECT_EQ(self, inner);
    EXPECT_EQ(self->Release(), 1u); // the inner's own count
    IPartB* b = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IPartB, reinterpret_cast<void**>(&b)), S_OK);
    // Three outer references exist before this call: outer, a and b. The inner pointer served the
    // query, yet the result is counted on the outer object.
    EXPECT_EQ(b->Release(), 2u); // the outer's again
    void* none = &b;
    EXPECT_EQ(inner->QueryInterface(IID_IOuterOnly, &none), E_NOINTERFACE);

    a->Release();
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(g_parts_live, 0);
}

TEST(ComParts, AggregatableMadeAloneCountsOnItsInner)
{
    IUnknown* inner = (new Inside(nullptr))->Inner();
    // A first AddRef returning 1 shows that creation leaves the count at 0, so the maker must take
    // a reference before using the object.
    EXPECT_EQ(inner->AddRef(), 1u);
    IPartA* a = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IPartA, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(a->AddRef(), 3u);
    a->Release();
    IUnknown* identity = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, inner);
    identity->Release();
    a->Release();
    // The references of a and identity have been given back, so this is the last one and deletes
    // the object.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(g_parts_live, 0);
}

} // namespace
