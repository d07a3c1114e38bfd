// The selection's test bench: real documents (model, layers, undo manager,
// tool host and the selection made through its class row), objects made
// from their records, group and blend brackets built as the document's
// reader builds them, a recording tool on the host, and a canonical dump of
// the document to compare before and after a command and its undo.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_tool.h"
#include "kmf/document/abs_object.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/objects.h"
#include "object_host.h"
#include "test_records.h"

class CKWDoc;

namespace seltest {

using Record = test_docs::Record;

using Polygon = std::vector<POINT>;

Record RectRecord(LONG left, LONG top, LONG right, LONG bottom);
// A curve of closed polygons (or an open line when closed is false).
Record CurveRecord(const std::vector<Polygon>& lines, bool closed = true);
Record LineRecord(POINT a, POINT b);
Record GroupRecord(DWORD kind);
Record BlendRecord(int steps);
// The record with references to a fill and a pen (kinds 1 and 2) appended.
Record WithStyles(const Record& record, LONG pen, LONG fill);

// The geometry of a curve object's record: its lines' points.
std::vector<Polygon> CurveLines(CAbsObject* node);
// The record of kind 0 of the node's object.
Record DataOf(CAbsObject* node);

// A polygon approximating a circle.
Polygon Circle(LONG cx, LONG cy, LONG r, int points = 48);
Polygon Box(LONG left, LONG top, LONG right, LONG bottom);

// An object's bounds (of its points), and a rectangle as
// "left,top,right,bottom".
RECT BoundsOf(const tagOBJECTDATA& object);
std::string Edges(const RECT& r);

// Installs the classes, the document's parts and the direct event senders
// (once per test program).
void InstallEverything();

class SelectionTest : public ::testing::Test {
public:
    // The layer's node at a position and the layer's length, for helpers
    // outside the fixture.
    tagOBJECTDATA AtOf(int page, int layer, int index) { return At(page, layer, index); }
    int CountOf(int page, int layer) { return Count(page, layer); }

protected:
    void SetUp() override;
    void TearDown() override;

    // Objects made on the page and layer given, at the layer's top; shapes
    // without style references get the bench's pen and fill.
    tagOBJECTDATA Add(const Record& record, int page = 1, int layer = 0);
    tagOBJECTDATA Rect(LONG left, LONG top, LONG right, LONG bottom, int page = 1, int layer = 0)
    {
        return Add(RectRecord(left, top, right, bottom), page, layer);
    }
    tagOBJECTDATA Curve(const std::vector<Polygon>& lines, int page = 1, int layer = 0)
    {
        return Add(CurveRecord(lines), page, layer);
    }
    // A bracket: the start (kind 65 group, 67 blend), members made by fill
    // on the same page and layer, the end; the start's address.
    template <class F>
    tagOBJECTDATA Bracket(DWORD kind, F&& fill, int page = 1, int layer = 0)
    {
        tagOBJECTDATA start = Add(kind == OBJREC_BLEND ? BlendRecord(5) : GroupRecord(OBJREC_GROUP), page, layer);
        m_open.push_back(start);
        fill();
        // The end links to its own start, as the members do.
        tagOBJECTDATA end = Add(GroupRecord(OBJREC_GROUP_END), page, layer);
        m_open.pop_back();
        start.pObject->SetGroupEnd(end.pObjectNode);
        return start;
    }
    void Lock(const tagOBJECTDATA& object);
    // A new layer above the others: index.
    int AddLayer(const char* name, bool visible = true, bool locked = false);

    // The node at a position of a layer's list.
    tagOBJECTDATA At(int page, int layer, int index);
    int Count(int page, int layer);
    // Index of an object in its layer's list.
    int IndexOf(const tagOBJECTDATA& object);

    // A selection of these objects only (the undo manager's redo selects
    // what it remade).
    void Reselect(std::initializer_list<tagOBJECTDATA> objects)
    {
        sel->ClearAll();
        for (const tagOBJECTDATA& o : objects) EXPECT_EQ(sel->AddObject(&o), S_OK);
    }

    // The canonical dump: pages, layers (name, flags), every node's type,
    // lock bit, bracket links by position and its object's record.
    std::string Dump();
    // The selected objects as positions "layer.index", in list order.
    std::string Selected();
    const tagMORSELECTIONINFO& Info();

    // Runs the command and checks its undo and redo against the dumps; the
    // command's summary in info, its change code in change and its
    // selection in selected.
    template <class F>
    void ExpectUndoable(F&& command)
    {
        const std::string before = Dump();
        const HRESULT hr = command();
        ASSERT_EQ(hr, S_OK);
        change = Info().dwChange;
        info = Info();
        selected = Selected();
        const std::string after = Dump();
        EXPECT_NE(before, after);
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(undo->Redo(), S_OK);
        EXPECT_EQ(Dump(), after);
    }

    // Events the recording tool heard, 430 and 431 only.
    std::vector<int> SelectionEvents() const;
    void ClearEvents() { tool.calls.clear(); }

    DWORD change = 0;
    tagMORSELECTIONINFO info{};
    std::string selected;
    IMorDocument* doc = nullptr;
    IMorSelection* sel = nullptr;
    IMorUndoManager* undo = nullptr;
    IMorVirtualLayers* layers = nullptr;
    IMorToolHost* host = nullptr;
    IMorStyleTable* styles = nullptr;
    CKWDoc* model = nullptr;
    LONG pen = -1;  // 20 units wide
    LONG fill = -1; // solid
    KmfRecordingTool tool;

private:
    std::vector<tagOBJECTDATA> m_open; // brackets being filled
};

// The fixture's scene: page 1 with a base layer of two rectangles, a group
// of two, a blend (A, path, B), a locked rectangle and a nested group; a
// second layer with two rectangles; a hidden and a locked layer with one
// each; page 2 with one rectangle.
class SceneTest : public SelectionTest {
public:
    void SetUp() override;

    tagOBJECTDATA r1, r2, group, g1, g2, blend, blendA, blendPath, blendB, locked, outer, n1, inner, n2, n3;
    tagOBJECTDATA s1, s2, hidden1, lockedLayer1, page2;
    int second = -1, hiddenLayer = -1, lockedLayer = -1;
};

} // namespace seltest
