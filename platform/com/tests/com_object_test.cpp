/*
 * Exercises the templates behind COM objects, class factories and uncounted objects with small
 * classes made for the purpose. A new object goes straight into KvQueryNewObject, which turns its
 * starting count of 0 into the one reference the test owns; further references come from
 * QueryInterface, AddRef or the factory. Constructors and destructors move g_live, so a value of 0
 * after the last Release shows that the destructor ran exactly once. The tests that use g_live and
 * g_locks compare them with absolute values, so they must bring both back to 0 before they end.
 */
#include "win/com_object.h"

#include <gtest/gtest.h>

namespace {

KV_GUID(IID_ITestA, 0x7A1E0001, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);
KV_GUID(IID_ITestB, 0x7A1E0002, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);
KV_GUID(IID_ITestC, 0x7A1E0003, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);
KV_GUID(IID_ITestExtra, 0x7A1E0004, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B);

struct ITestA : IUnknown {
    virtual int A() = 0;
};
struct ITestB : ITestA {
    virtual int B() = 0;
};
struct ITestC : IUnknown {
    virtual int C() = 0;
};

int g_live = 0;
LONG g_locks = 0;

// Two interfaces, one derived from a base the object also answers, and an
// IID answered only through QueryExtra.
class Both final : public KvComObject<Both, KvIids<ITestB, IID_ITestB, IID_ITestA>, KvIids<ITestC, IID_ITestC>> {
public:
    Both() { ++g_live; }
    int A() override { return 1; }
    int B() override { return 2; }
    int C() override { return 3; }
    // Returns the pointer without an AddRef, because the base takes the reference for the caller.
    // The cast is needed: Both contains two IUnknown bases, one under ITestB and one under ITestC,
    // and a bare this would be ambiguous.
    IUnknown* QueryExtra(REFIID riid) { return riid == IID_ITestExtra ? static_cast<ITestC*>(this) : nullptr; }

private:
    ~Both() override { --g_live; }
};

void Lock(BOOL lock)
{
    g_locks += lock ? 1 : -1;
}

class Factory final : public KvClassFactory<Factory, &Lock> {
public:
    // Hands over an object with a count of 0, so CreateInstance has to delete it itself when the
    // requested interface is refused. The cast chooses one of the two IUnknown bases.
    IUnknown* NewInstance() { return static_cast<ITestB*>(new Both); }
};

TEST(ComObject, AnswersEachInterfaceAndCountsReferences)
{
    void* p = nullptr;
    ASSERT_EQ(KvQueryNewObject(new Both, IID_ITestA, &p), S_OK);
    EXPECT_EQ(g_live, 1);
    auto* a = static_cast<ITestA*>(p);
    EXPECT_EQ(a->A(), 1);

    ITestC* c = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_ITestC, reinterpret_cast<void**>(&c)), S_OK);
    EXPECT_EQ(c->C(), 3);
    // The count belongs to the whole object, not to an interface: a holds one reference, c the
    // second, and this call makes three.
    EXPECT_EQ(c->AddRef(), 3u);
    EXPECT_EQ(c->Release(), 2u);

    // IUnknown is the first interface whichever interface is asked.
    IUnknown* unk = nullptr;
    ASSERT_EQ(c->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    // Compared as void* so that raw addresses are tested, with no base conversion adjusting either
    // side. ITestA sits at the start of ITestB, hence the equal address.
    EXPECT_EQ(static_cast<void*>(unk), static_cast<void*>(a));

    IUnknown* extra = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_ITestExtra, reinterpret_cast<void**>(&extra)), S_OK);
    EXPECT_EQ(static_cast<void*>(extra), static_cast<void*>(c));

    // Starts non-null so that the check for nullptr proves the failed query wrote to it.
    void* none = &p;
    EXPECT_EQ(a->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(a->QueryInterface(IID_ITestA, nullptr), E_POINTER);

    // Four references are out here: a, c, unk and extra. Three go first, so the Release through a
    // must return 0 and run the destructor.
    extra->Release();
    unk->Release();
    c->Release();
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(g_live, 0);
}

TEST(ComObject, FactoryRefusesAggregationAndLocksTheModule)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(KvQueryNewObject(new Factory, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    f->LockServer(TRUE);
    EXPECT_EQ(g_locks, 1);
    f->LockServer(FALSE);
    EXPECT_EQ(g_locks, 0);

    void* out = &f;
    // The factory serves as its own outer object here, since a non-null pointer is enough to ask
    // for aggregation.
    EXPECT_EQ(f->CreateInstance(f, IID_ITestA, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_ITestExtra, &out), S_OK);
    EXPECT_EQ(g_live, 1);
    static_cast<IUnknown*>(out)->Release();
    // A refused interface leaves no object behind.
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(f->Release(), 0u);
}

// A destructor that takes and drops references to the object (a teardown
// that hands it to its parts) deletes it once.
class SelfTouching final : public KvComObject<SelfTouching, KvIids<ITestA, IID_ITestA>> {
public:
    // Made with a count of 0 although its constructor lends itself out.
    SelfTouching()
    {
        // Keeps the count above 0 while the constructor lends the object out. Without it, the
        // Release in Lend would take the count from 1 to 0 and delete an object still being built.
        const SelfHold hold(this);
        Lend();
        ++g_live;
    }
    int A() override { return 7; }

private:
    ~SelfTouching() override
    {
        // Runs when the count has already reached 0, so the reference taken and dropped here
        // passes through 0 again. A second deletion would lower g_live twice and leave it at -1.
        Lend();
        --g_live;
    }
    void Lend()
    {
        IUnknown* unk = nullptr;
        QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
        unk->Release();
    }
};

TEST(ComObject, TeardownThatLendsTheObjectDeletesItOnce)
{
    void* p = nullptr;
    ASSERT_EQ(KvQueryNewObject(new SelfTouching, IID_ITestA, &p), S_OK);
    auto* a = static_cast<ITestA*>(p);
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(g_live, 0);
}

// A static object: the last Release frees what it holds, the object stays.
class StaticHolder final : public KvComObject<StaticHolder, KvIids<ITestA, IID_ITestA>> {
public:
    int A() override { return held; }
    // Called when the count falls to 0, in place of deletion, which would be wrong for an object
    // with static storage.
    void LastRelease() { held = 0; }
    int held = 5;
};

StaticHolder g_holder;

TEST(ComObject, LastReleaseOfAStaticObjectFreesWhatItHolds)
{
    EXPECT_EQ(g_holder.AddRef(), 1u);
    EXPECT_EQ(g_holder.Release(), 0u);
    EXPECT_EQ(g_holder.A(), 0);
    // The object can be used again after its last Release, but what LastRelease cleared has to be
    // filled in by hand.
    g_holder.held = 5;
    EXPECT_EQ(g_holder.AddRef(), 1u);
    EXPECT_EQ(g_holder.A(), 5);
    g_holder.Release();
}

class Lent final : public KvUncounted<Lent, KvIids<ITestB, IID_ITestB, IID_ITestA>> {
public:
    int A() override { return 1; }
    int B() override { return 2; }
};

TEST(ComObject, UncountedObjectAnswersAndCountsNothing)
{
    Lent lent;
    ITestA* a = nullptr;
    ASSERT_EQ(lent.QueryInterface(IID_ITestA, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(static_cast<ITestB*>(&lent)));
    // Both calls answer a constant 1, so the extra Release below does no harm to an object living
    // on the stack.
    EXPECT_EQ(a->AddRef(), 1u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 1u);
    void* none = &a;
    EXPECT_EQ(lent.QueryInterface(IID_ITestC, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

} // namespace
