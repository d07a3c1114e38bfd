// Shared helpers of the style tests: records built with the pack functions,
// a document's style table made through the class-object table, styles made
// the way the style API makes them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "test_records.h"
#include "win/com.h"

namespace style_test {

// A record in 4-byte aligned memory.
using Bytes = test_docs::Record;

// Runs a pack function twice: for the size, then into a buffer of it.
template <class F>
Bytes Packed(F&& pack)
{
    const UINT size = pack(nullptr, 0u);
    Bytes bytes(size);
    EXPECT_EQ(pack(bytes.data(), size), size);
    return bytes;
}

// Copies a record and appends a name behind its counted part.
inline Bytes Named(const Bytes& record, const std::string& name)
{
    Bytes named(record.size + UINT(name.size()) + 1);
    std::memcpy(named.data(), record.data(), record.size);
    std::memcpy(named.data() + record.size, name.c_str(), name.size() + 1);
    named.at<DWORD>(28) = record.size - 28;
    return named;
}

// What a style packs.
inline Bytes PackOf(IMorStyle* style, DWORD kind = 0)
{
    UINT size = 0;
    EXPECT_EQ(style->GetPackSize(kind, &size), S_OK);
    Bytes bytes(size);
    EXPECT_EQ(style->Pack(kind, size, bytes.head()), S_OK);
    return bytes;
}

inline IMorStyleTable* NewTable()
{
    IMorStyleTable* table = nullptr;
    EXPECT_EQ(KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                                reinterpret_cast<void**>(&table)),
              S_OK);
    return table;
}

// The style API's creation: a private style, the record applied, then
// published (and perhaps folded into an equal one). -1 when a step fails.
inline LONG Create(IMorStyleTable* table, REFCLSID clsid, const Bytes& record, HRESULT* applied = nullptr)
{
    return test_docs::CreateStyle(table, clsid, record, applied);
}

// The style of an id, with a reference (null when there is none).
inline IMorStyle* Style(IMorStyleTable* table, LONG id)
{
    IMorStyle* style = nullptr;
    if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle))) return nullptr;
    return style;
}

inline LONG Uses(IMorStyleTable* table, LONG id)
{
    return test_docs::UseCount(table, id);
}

inline Bytes SolidPen(INT width, COLORREF colour, LONG start = -1, LONG end = -1)
{
    return Packed([&](void* b, UINT n) {
        return stylePackPen(b, n, kSolidPatternWord, kSolidPatternWord, width, colour, PENJOIN_ROUND, PENCAP_ROUND, 4,
                            0, 0.0f, 1.0f, start, end, 0);
    });
}

inline Bytes SolidFill(COLORREF colour, DWORD kind = STYLEREC_FILL)
{
    return Packed([&](void* b, UINT n) { return stylePackSolidFill(b, n, colour, kind, FALSE); });
}

// A small triangle as an arrow head outline.
inline Bytes Arrow(float width)
{
    tagFPOINT points[3] = {{0, 0}, {10, 5}, {0, 10}};
    INT types[3] = {MPT_LINE, MPT_LINE, MPT_END};
    tagFMEGAPLINE line = {points, types, 3, 1};
    tagFMEGAPPLINE outline = {&line, 1};
    return Packed([&](void* b, UINT n) { return stylePackArrow(b, n, width, &outline); });
}

// Releases an interface at the end of a scope.
template <class I>
struct Ref {
    I* p = nullptr;
    Ref() = default;
    explicit Ref(I* i) : p(i) {}
    ~Ref()
    {
        if (p) p->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    I* operator->() const { return p; }
    I** out()
    {
        if (p) p->Release();
        p = nullptr;
        return &p;
    }
};

// A table for a test, released at its end; the record id generator is back
// at -1 afterwards.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        styleInitGenerator(-1);
        table = NewTable();
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        if (table) table->Release();
        styleInitGenerator(-1);
    }

    IMorStyle* StyleOf(LONG id) { return Style(table, id); }

    IMorStyleTable* table = nullptr;
};

} // namespace style_test
