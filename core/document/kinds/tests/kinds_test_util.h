// The object kinds' test bench: a document that hands out a real style
// table and records undo and change events, the classes installed in the
// class-object table, and the byte checks that every kind's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "object_host.h"
#include "test_records.h"
#include "style_test_util.h"

namespace kinds_test {

using style_test::Bytes;

extern int g_undoRecords;
extern int g_frameUndoRecords;

using test_docs::ObjectRecord;
using test_docs::PutFrame;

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

    // The document of the objects: the test's style table, and a host that
    // records the events it is sent.
    test_docs::StyleDocument doc;
    test_docs::EventHost host;
    LONG fill = -1;
    LONG pen = -1;
    LONG shadow = -1;
    tagOBJECTDATA place{};
    std::vector<IMorObject*> made;
};

} // namespace kinds_test
