// The object kinds' test bench: a document that hands out a real style
// table and records undo and change events, the classes installed in the
// class-object table, records built field by field, and the byte checks
// that every kind's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "null_interfaces.h"
#include "../../../text/styles/tests/style_test_util.h"

namespace kinds_test {

using style_test::Bytes;

extern int g_undoRecords;
extern int g_frameUndoRecords;
extern std::vector<int> g_events;

class TestHost final : public KmfNullToolHost {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void*) override
    {
        g_events.push_back(event);
        return S_OK;
    }
};

class TestDocument final : public KmfNullDocument {
public:
    IMorStyleTable* styles = nullptr;
    TestHost host;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = styles;
        if (!styles) return E_FAIL;
        styles->AddRef();
        return S_OK;
    }
};

// The fixed part of a record of the given kind, header filled, with n style
// references (ids, kinds) after fixed + variable bytes.
Bytes Record(DWORD kind, DWORD fixed, DWORD variable, const std::vector<std::pair<LONG, DWORD>>& refs = {});
// The frame section of a record.
void PutFrame(Bytes& record, LONG width, LONG height, const POINT (&corners)[4]);
// An axis-parallel frame.
void Box(POINT (&corners)[4], LONG left, LONG top, LONG right, LONG bottom);

// A published text data style of one paragraph of one run.
LONG TextDataStyle(IMorStyleTable* styles, const std::u16string& chars);

// What GetData writes for a kind, through the two-pass protocol.
Bytes DataOf(IMorObject* object, DWORD kind = 0, BOOL withoutStyleRefs = FALSE);

class KindsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // A new object of the class, given the document, with one reference.
    IMorObject* New(REFCLSID clsid);
    // An object that lies in the document (undo records and events).
    IMorObject* NewPlaced(REFCLSID clsid);
    LONG Uses(LONG id) { return style_test::Uses(doc.styles, id); }

    // A buffer one byte short of the size is refused and left untouched;
    // the exact size is written.
    void ExpectShortBufferRefused(IMorObject* object, DWORD kind);
    // A record that is refused changes nothing: the object's record stays
    // the same, no undo record and no event.
    void ExpectRefused(IMorObject* object, const Bytes& record);

    TestDocument doc;
    LONG fill = -1;
    LONG pen = -1;
    LONG shadow = -1;
    tagOBJECTDATA place{};
    std::vector<IMorObject*> made;
};

} // namespace kinds_test
