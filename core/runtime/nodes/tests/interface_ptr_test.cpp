// The interface holder: one owned reference, released exactly once.
#include <gtest/gtest.h>

#include <memory>

#include "kmf/runtime/interface_ptr.h"

namespace {

KV_GUID(IID_ITestShape, 0x5A1C0001, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);

struct ITestShape : IUnknown {
    virtual int Sides() = 0;
};

// A COM-style object (born at zero) that can answer ITestShape or not.
class Shape : public ITestShape {
public:
    Shape(bool answers, int sides) : answers_(answers), sides_(sides) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || (answers_ && IsEqualIID(riid, IID_ITestShape))) {
            *ppv = static_cast<ITestShape*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        --refs_;
        if (onRelease_) onRelease_(this);
        return refs_;
    }
    int Sides() override { return sides_; }

    bool answers_;
    int sides_;
    ULONG refs_ = 0;
    void (*onRelease_)(Shape*) = nullptr;
};

using ShapePtr = CInterfacePtr<ITestShape, IID_ITestShape>;

TEST(InterfacePtr, AssignmentReleasesTheOldPointerFirst)
{
    Shape square(true, 4), triangle(true, 3), blob(false, 0);
    square.AddRef(); // the callers' own references
    triangle.AddRef();
    blob.AddRef();
    {
        ShapePtr holder;
        EXPECT_EQ(holder.m_p, nullptr);
        EXPECT_EQ(holder = &square, S_OK);
        EXPECT_EQ(holder->Sides(), 4);
        EXPECT_EQ(square.refs_, 2u);

        EXPECT_EQ(holder = &triangle, S_OK);
        EXPECT_EQ(square.refs_, 1u);
        EXPECT_EQ(triangle.refs_, 2u);

        // An object without the interface: the old one is released and the
        // holder stays empty.
        EXPECT_EQ(holder = &blob, E_NOINTERFACE);
        EXPECT_EQ(holder.m_p, nullptr);
        EXPECT_EQ(triangle.refs_, 1u);
        EXPECT_EQ(blob.refs_, 1u);

        holder = &square;
        holder = nullptr; // only empties
        EXPECT_EQ(holder.m_p, nullptr);
        EXPECT_EQ(square.refs_, 1u);

        holder = &triangle;
    } // the destructor releases
    EXPECT_EQ(triangle.refs_, 1u);
}

TEST(InterfacePtr, ReassigningItsOwnPointerKeepsTheObject)
{
    Shape square(true, 4);
    ShapePtr holder;
    square.AddRef();
    holder = &square;
    square.Release(); // now only the holder keeps it
    EXPECT_EQ(holder = holder.m_p, S_OK);
    EXPECT_EQ(square.refs_, 1u);
    EXPECT_EQ(holder->Sides(), 4);
}

TEST(InterfacePtr, ReleaseClearsTheFieldBeforeCallingOut)
{
    Shape square(true, 4);
    square.AddRef();
    static ShapePtr* watched;
    static bool sawEmpty;
    auto holder = std::make_unique<ShapePtr>();
    watched = holder.get();
    sawEmpty = false;
    *holder = &square;
    square.onRelease_ = [](Shape*) { sawEmpty = watched->m_p == nullptr; };
    holder->Release();
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(square.refs_, 1u);
    holder->Release(); // empty: nothing more
    EXPECT_EQ(square.refs_, 1u);
    square.onRelease_ = nullptr;
    holder.reset(); // destroying an empty holder does nothing
    EXPECT_EQ(square.refs_, 1u);
}

} // namespace
