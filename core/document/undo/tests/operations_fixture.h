// A document with the real undo manager and virtual layers, small test
// shapes of the shared object base (any type: plain shapes, group starts
// and ends), and the steps a user's commands make of the document's object
// operations: grouping as the selection builds a group, and a canonical
// dump of pages, layers, nodes and object state to compare models.
#pragma once

#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "real_documents.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/undo.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/internal/document/link_installers.h"
#include "object_holder.h"
#include "kmf/internal/document/graphic_object.h"
#include "undo_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ops_test {

constexpr DWORD kOwnKind = OBJREC_RECTANGLE;
constexpr DWORD kFixed = 28 + 4; // header and the shape's one word of state

// A framed shape of the shared base: one word of state in its data record,
// bounds and hits from its frame.
class TestShape final : public CFramedObject {
public:
    TestShape(int id, int type, LONG x = 0, LONG y = 0) : id(id), m_type(type)
    {
        const POINT frame[4] = {{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}};
        std::memcpy(m_frame, frame, sizeof m_frame);
    }
    STDMETHODIMP_(int) GetType() override { return m_type; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD) override { return kind == kOwnKind ? S_OK : S_FALSE; }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != kOwnKind) return E_INVALIDARG;
        if (!size) return E_INVALIDARG;
        *size = RecordSize(kFixed, 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if ((kind != 0 && kind != kOwnKind) || !buffer || bufferSize < RecordSize(kFixed, 0, withoutStyleRefs))
            return E_INVALIDARG;
        WriteRecordHeader(buffer, kFixed, 0, 0, kOwnKind, withoutStyleRefs);
        std::memcpy(reinterpret_cast<BYTE*>(buffer) + 28, &state, 4);
        return S_OK;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || (record->dwKind & TRANSPORT_KIND_MASK) != kOwnKind || record->cbSize < kFixed)
            return E_INVALIDARG;
        RecordDataUndo(record->nRefs == 0);
        std::memcpy(&state, reinterpret_cast<const BYTE*>(record) + 28, 4);
        NotifyChanged();
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD) override
    {
        *rect = RECT{m_frame[0].x, m_frame[0].y, m_frame[2].x, m_frame[2].y};
        return S_OK;
    }
    DWORD GetStyleFlags() override { return 0; }
    HRESULT OnFrameChanged() override { return S_OK; }

    // A data change through the object's own record, as a tool makes it.
    HRESULT ChangeState(LONG value)
    {
        BYTE block[kFixed] = {};
        GetData(0, sizeof block, reinterpret_cast<tagMORTRANSPORTHEADER*>(block), TRUE);
        std::memcpy(block + 28, &value, 4);
        return SetData(reinterpret_cast<tagMORTRANSPORTHEADER*>(block));
    }
    LONG FrameX() const { return m_frame[0].x; }

    const int id;
    LONG state = 0;

private:
    int m_type;
};

inline TestShape* ShapeOf(CStdNode* node)
{
    CAbsObject* holder = kmf::doc::NodeObject(node);
    IMorObject* object = holder ? holder->GetObject() : nullptr;
    if (!object) return nullptr;
    object->Release(); // the holder keeps it
    return dynamic_cast<TestShape*>(object);
}

inline int IdOf(CStdNode* node)
{
    TestShape* shape = ShapeOf(node);
    return shape ? shape->id : -1;
}

class OperationsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        kmf::undo::InstallUndoLinks();
        kmf::layers::InstallLayerLinks();
        doc = test_docs::NewDocument(2);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        manager = dynamic_cast<kmf::undo::CUndoManager*>(undo);
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(undo->SetLimit(100000), S_OK);
        model = test_docs::ModelOf(doc);
        model->SetDirty(0);
    }
    void TearDown() override
    {
        if (layers) layers->Release();
        if (undo) undo->Release();
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
    }

    TestShape* NewShape(int type = OBJTYPE_CURVE)
    {
        const int id = nextId++;
        auto* shape = new TestShape(id, type, 10 * id, 5 * id);
        shape->SetDocument(doc);
        return shape;
    }
    tagOBJECTDATA Add(int page = 1, int layer = 0, int type = OBJTYPE_CURVE)
    {
        tagOBJECTDATA out{};
        EXPECT_EQ(doc->AddObject(static_cast<IMorObject*>(NewShape(type)), page, layer, &out), S_OK);
        return out;
    }
    tagOBJECTDATA PlaceOf(CStdNode* page, CStdNode* layer, CStdNode* node)
    {
        return tagOBJECTDATA{layer, page, node, kmf::doc::NodeObject(node)};
    }
    CStdNode* LayerNode(int page, int index)
    {
        CStdNode* layer = KDBEGetFirstNode(PageOf(model->GetPage(page))->GetLayerServer());
        for (int i = 0; layer && i < index; ++i) layer = KDBEGetNextNode(layer);
        return layer;
    }
    // The top-level objects of a page, bottom first, layer by layer.
    std::vector<tagOBJECTDATA> TopLevel(int pageIndex)
    {
        std::vector<tagOBJECTDATA> out;
        CStdNode* page = model->GetPage(pageIndex);
        for (CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
            for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n))
                if (!kmf::doc::NodeObject(n)->GetGroupLink()) out.push_back(PlaceOf(page, layer, n));
        return out;
    }
    // Every group start of a page, at any depth.
    std::vector<tagOBJECTDATA> Groups(int pageIndex)
    {
        std::vector<tagOBJECTDATA> out;
        CStdNode* page = model->GetPage(pageIndex);
        for (CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
            for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n))
                if (kmf::doc::NodeObject(n)->GetType() == OBJTYPE_GROUP) out.push_back(PlaceOf(page, layer, n));
        return out;
    }
    // A group of top-level objects of one layer, made as the selection's
    // Group command makes it: an empty bracket below the first member, the
    // members moved into it in document order, their links set; one step.
    tagOBJECTDATA MakeGroup(std::vector<tagOBJECTDATA> members)
    {
        IUnknown* identity = doc;
        EXPECT_EQ(KmfUndoStartTracking(identity, const_cast<char*>("Group")), S_OK);
        KmfUndoDisableTracking(identity);
        tagOBJECTDATA end{}, start{};
        EXPECT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape(OBJTYPE_GROUP_END)), &members[0], FALSE, &end),
                  S_OK);
        EXPECT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape(OBJTYPE_GROUP)), &end, FALSE, &start), S_OK);
        KmfUndoEnableTracking(identity);
        end.pObject->SetGroupLink(start.pObjectNode);
        start.pObject->SetGroupEnd(end.pObjectNode);
        KmfUndoRecord_AddDelObject(identity, &start, 1, 1);
        for (tagOBJECTDATA& m : members) {
            EXPECT_EQ(doc->MoveObject(&m, &end, FALSE), S_OK);
            m.pObject->SetGroupLink(start.pObjectNode);
        }
        EXPECT_EQ(KmfUndoRecord_Group(identity, &start), S_OK);
        EXPECT_EQ(KmfUndoStopTracking(identity), S_OK);
        return start;
    }
    // Pages, layers (name, flags), and per node: id, type, group link (as
    // the id of the start), lock bit, state and frame position.
    std::string Dump()
    {
        std::string out;
        for (int p = 0; p <= doc->GetPageCount(); ++p) {
            CStdNode* page = model->GetPage(p);
            out += "P" + std::to_string(reinterpret_cast<uintptr_t>(page)) + "{";
            for (CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer()); layer;
                 layer = KDBEGetNextNode(layer)) {
                out += std::string(LayerOf(layer)->GetName()) + "/" + std::to_string(LayerOf(layer)->GetFlags()) + "[";
                for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n)) {
                    CAbsObject* holder = kmf::doc::NodeObject(n);
                    TestShape* shape = ShapeOf(n);
                    out += std::to_string(IdOf(n)) + ":" + std::to_string(holder->GetType()) + ":" +
                           std::to_string(IdOf(holder->GetGroupLink())) + ":" +
                           std::to_string(holder->GetState() & ABSOBJ_LOCKED) + ":" +
                           std::to_string(shape ? shape->state : -9) + ":" +
                           std::to_string(shape ? shape->FrameX() : -9) + " ";
                }
                out += "]";
            }
            out += "}";
        }
        return out;
    }

    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
    IMorVirtualLayers* layers = nullptr;
    kmf::undo::CUndoManager* manager = nullptr;
    CKWDoc* model = nullptr;
    int nextId = 1;
};

} // namespace ops_test
