// The virtual layers on a real document with the real undo manager: the
// layer range and parameters, the settings' page geometry, moves that keep
// the active layer and undo, deletions with the active-layer adjustment,
// and random layer and page edits undone and redone as a whole.
#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "real_documents.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/layer_access.h"
#include "kmf/guids.h"
#include "kmf/interfaces/undo.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/internal/document/link_installers.h"
#include "null_interfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Exercises the virtual layers through the document's interfaces, with the undo links installed
// rather than stubbed. The fixture gives each test a new document: a master page as page 0, two
// more pages, and a base layer on each. The tests mostly change layers through IMorVirtualLayers
// and then read the page lists from the model, so a page out of step with the others shows up.
// Undo checks compare names and, in places, node addresses, because undo has to bring back the
// same nodes and not copies.
class VirtualLayersTest : public testing::Test {
protected:
    void SetUp() override
    {
        kmf::undo::InstallUndoLinks();
        kmf::layers::InstallLayerLinks();
        doc = test_docs::NewDocument(2);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        model = test_docs::ModelOf(doc);
    }
    void TearDown() override
    {
        // The interface pointers are released before the document, so its own Release must return
        // 0; another count means that something still holds a reference.
        if (undo) undo->Release();
        if (layers) layers->Release();
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
    }
    // Layers named L1.. above the base layer, as one undo step each.
    void AddNamed(int count)
    {
        for (int i = 0; i < count; ++i) {
            int last = 0;
            // The new layer goes on top, one above the old last index: with just the base layer,
            // last is 0 and the name is L1 at index 1.
            ASSERT_EQ(layers->GetLayerRange(nullptr, &last), S_OK);
            const std::string name = "L" + std::to_string(last + 1);
            const int codes[1] = {LAYERPARAM_NAME};
            LONG_PTR values[1] = {reinterpret_cast<LONG_PTR>(name.c_str())};
            int index = -1;
            ASSERT_EQ(layers->AddLayer(last, &index, codes, values, 1), S_OK);
            ASSERT_EQ(index, last + 1);
        }
    }
    // Names of the layers of a page, bottom first.
    std::string Names(int page)
    {
        std::string out;
        CStdServer* list = PageOf(model->GetPage(page))->GetLayerServer();
        for (CStdNode* n = KDBEGetFirstNode(list); n; n = KDBEGetNextNode(n))
            out += std::string(LayerOf(n)->GetName()) + " ";
        return out;
    }
    int Active()
    {
        // -9 is below the lowest layer number, -6, so a result left untouched cannot pass for a
        // real layer.
        int active = -9;
        EXPECT_EQ(layers->GetActiveLayer(&active), S_OK);
        return active;
    }

    IMorDocument* doc = nullptr;
    IMorVirtualLayers* layers = nullptr;
    IMorUndoManager* undo = nullptr;
    CKWDoc* model = nullptr;
};

TEST_F(VirtualLayersTest, RangeActiveLayerAndSupportedParameters)
{
    int first = 0, last = 0;
    ASSERT_EQ(layers->GetLayerRange(&first, &last), S_OK);
    EXPECT_EQ(first, -6);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(model->IsDirty(0), 0); // a new document is unmodified
    // Settable 1 can go with S_FALSE, as for layer -2 and code 5, because for a system layer it
    // tells just that the code is not read-only. For layer -7 the call fails early and settable
    // keeps its -1.
    struct Case {
        int layer, code;
        HRESULT result;
        int settable;
    } cases[] = {
        {-6, 20, S_OK, 0}, {-1, 0, S_OK, 0},    {0, 12, S_FALSE, 0}, {0, 3, S_OK, 1},  {-1, 6, S_OK, 1},
        {-5, 10, S_OK, 1}, {-2, 5, S_FALSE, 1}, {-6, 19, S_OK, 0},   {-4, 2, S_OK, 1}, {-7, 0, E_INVALIDARG, -1},
    };
    for (const Case& c : cases) {
        int settable = -1;
        EXPECT_EQ(layers->IsParamSupported(c.layer, c.code, &settable), c.result) << c.layer << "/" << c.code;
        EXPECT_EQ(settable, c.settable) << c.layer << "/" << c.code;
    }
    EXPECT_EQ(layers->SetActiveLayer(-2), E_INVALIDARG);
    EXPECT_EQ(layers->SetActiveLayer(1), E_INVALIDARG);
    tagMORLAYERPARAMSLIST empty{0, nullptr};
    EXPECT_EQ(layers->LayerParamsList(TRUE, &empty), S_OK);
    const int code = 20;
    LONG_PTR value = 7;
    EXPECT_EQ(layers->LayerParams(TRUE, -6, &code, &value, 1), E_INVALIDARG);
}

TEST_F(VirtualLayersTest, PageGeometryThroughTheSettings)
{
    const int codes[1] = {19};
    LONG_PTR value = 0;
    ASSERT_EQ(layers->LayerParams(FALSE, -6, codes, &value, 1), S_OK);
    // The value is the address of the rectangle inside the document's own settings, not a copy.
    // The page is 210000 by 297000 units.
    const RECT* page = reinterpret_cast<const RECT*>(value);
    EXPECT_EQ(page->left, 2016320);
    EXPECT_EQ(page->top, 1351500);
    EXPECT_EQ(page->right, 2226320);
    EXPECT_EQ(page->bottom, 1648500);

    // The size is passed as the address of two LONGs, width then height. A width of 5000000 needs
    // a larger desk, and the page is centred on it, its left edge at 18713200.
    const int size[] = {15};
    LONG big[2] = {5000000, 1000000};
    LONG_PTR pointer = reinterpret_cast<LONG_PTR>(big);
    ASSERT_EQ(layers->LayerParams(TRUE, -6, size, &pointer, 1), S_OK);
    tagDOCUMENTSETTINGS s{};
    s.cbSize = kDocumentSettingsSize;
    ASSERT_EQ(layers->GetSettings(&s), S_OK);
    EXPECT_EQ(s.rcDesk.right, 42426400);
    EXPECT_EQ(s.rcDesk.bottom, 30000000);
    EXPECT_EQ(s.rcPage.left, (42426400 - 5000000) / 2);
    EXPECT_EQ(s.rcPage.right - s.rcPage.left, 5000000);
    s.cbSize = 140;
    EXPECT_EQ(layers->GetSettings(&s), E_INVALIDARG);

    // Grid steps given together are stored together.
    const int steps[2] = {6, 7};
    LONG_PTR both[2] = {2500, 3500};
    ASSERT_EQ(layers->LayerParams(TRUE, -1, steps, both, 2), S_OK);
    LONG_PTR read[2] = {0, 0};
    ASSERT_EQ(layers->LayerParams(FALSE, -1, steps, read, 2), S_OK);
    EXPECT_EQ(read[0], 2500);
    EXPECT_EQ(read[1], 3500);
}

TEST_F(VirtualLayersTest, AMoveKeepsTheActiveLayerAndIsOneUndoStep)
{
    AddNamed(3); // @#!BASE_LAYER L1 L2 L3
    ASSERT_EQ(undo->Flush(0), S_OK);
    ASSERT_EQ(layers->SetActiveLayer(1), S_OK);
    // Layer 3 already lies directly above layer 2, so nothing moves and the answer is S_FALSE. A
    // layer cannot go above itself, hence the error after it.
    EXPECT_EQ(layers->MoveLayer(3, 2), S_FALSE);
    EXPECT_EQ(layers->MoveLayer(1, 1), E_INVALIDARG);
    const std::string before = Names(1);
    ASSERT_EQ(layers->MoveLayer(1, 3), S_OK);
    const std::string moved = "@#!BASE_LAYER L2 L3 L1 ";
    for (int page : {0, 1, 2}) EXPECT_EQ(Names(page), moved) << page;
    EXPECT_EQ(Active(), 3); // L1 is still the active layer
    ASSERT_EQ(undo->Undo(), S_OK);
    for (int page : {0, 1, 2}) EXPECT_EQ(Names(page), before) << page;
    EXPECT_EQ(Active(), 1);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Names(2), moved);
    EXPECT_EQ(Active(), 3);
    // Downwards, with another layer active.
    ASSERT_EQ(layers->SetActiveLayer(0), S_OK);
    // -1 means the bottom. L3 goes from index 2 to 0 and pushes the base layer up, so the active
    // index must follow from 0 to 1.
    ASSERT_EQ(layers->MoveLayer(2, -1), S_OK);
    EXPECT_EQ(Names(1), "L3 @#!BASE_LAYER L2 L1 ");
    EXPECT_EQ(Active(), 1);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Names(1), moved);
    EXPECT_EQ(Active(), 0);
}

TEST_F(VirtualLayersTest, DeletionsAdjustTheActiveLayerAndUndoPutsTheNodesBack)
{
    AddNamed(3);
    // Each case starts from the same four layers, because the undo at its end restores the deleted
    // one. Case three deletes below the active layer, so 2 becomes 1; case four deletes above it
    // and changes nothing.
    struct Case {
        int active, deleted, after;
    } cases[] = {{0, 0, 0}, {3, 3, 2}, {2, 0, 1}, {1, 3, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(layers->SetActiveLayer(c.active), S_OK);
        // Bottom nodes are remembered by address: when layer 0 is deleted, undo must put that very
        // node back.
        std::vector<CStdNode*> nodes;
        for (int page : {0, 1, 2}) {
            CStdServer* list = PageOf(model->GetPage(page))->GetLayerServer();
            nodes.push_back(KDBEGetFirstNode(list));
        }
        const std::string before = Names(1);
        ASSERT_EQ(layers->DeleteLayer(c.deleted), S_OK);
        EXPECT_EQ(Active(), c.after) << c.active << " " << c.deleted;
        int last = 0;
        layers->GetLayerRange(nullptr, &last);
        EXPECT_EQ(last, 2);
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(Names(1), before);
        for (int page : {0, 1, 2})
            EXPECT_EQ(KDBEGetFirstNode(PageOf(model->GetPage(page))->GetLayerServer()), nodes[page]);
    }
    EXPECT_EQ(layers->DeleteLayer(4), E_INVALIDARG);
}

TEST_F(VirtualLayersTest, FindOrAddLayerFindsByNameAndClearsTheSourceIndex)
{
    AddNamed(1);
    struct {
        tagMORLAYERRECORD head;
        char name[8];
    } record{};
    // The name's offset counts from dwFlags, not from the start of the record.
    record.head.dwName = sizeof(tagMORLAYERRECORD) - offsetof(tagMORLAYERRECORD, dwFlags);
    std::strcpy(record.name, "L1");
    // A source index of 0 or more is reset to -1 in the caller's record, and the search by name
    // still runs.
    record.head.nValue = 5;
    int index = -1;
    ASSERT_EQ(layers->FindOrAddLayer(0, &index, &record.head), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(record.head.nValue, -1);
    std::strcpy(record.name, "New");
    // Printable is not among these flags, so the new layer must end up with it off.
    record.head.dwFlags = DOCLAYER_VISIBLE | DOCLAYER_LOCKED;
    ASSERT_EQ(layers->FindOrAddLayer(1, &index, &record.head), S_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Names(0), "@#!BASE_LAYER L1 New ");
    EXPECT_EQ(LayerOf(KDBEGetLastNode(PageOf(model->GetPage(1))->GetLayerServer()))->GetFlags(),
              DOCLAYER_VISIBLE | DOCLAYER_LOCKED);
}

// Pages and their layers by node and name, and the active layer.
std::string Dump(CKWDoc* model, IMorVirtualLayers* layers)
{
    std::string out;
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
        // Node addresses are part of the text, so two dumps agree only when the same nodes are
        // back in the same order.
        out += std::to_string(reinterpret_cast<uintptr_t>(page)) + ":";
        CStdServer* list = PageOf(page)->GetLayerServer();
        for (CStdNode* n = KDBEGetFirstNode(list); n; n = KDBEGetNextNode(n))
            out += std::to_string(reinterpret_cast<uintptr_t>(n)) + "=" + std::string(LayerOf(n)->GetName()) + ",";
        out += ";";
    }
    int active = 0;
    layers->GetActiveLayer(&active);
    return out + "active " + std::to_string(active);
}

TEST_F(VirtualLayersTest, RandomLayerAndPageEditsUndoAndRedoAsAWhole)
{
    AddNamed(2);
    for (unsigned seed : {3u, 11u, 2024u}) {
        // Starting from an empty undo stack lets the undone steps be compared with this seed's
        // count. The document itself carries over from seed to seed.
        ASSERT_EQ(undo->Flush(0), S_OK);
        std::mt19937 random(seed);
        const std::string original = Dump(model, layers);
        // Counts the edits that returned S_OK. A refused edit or a move that changes nothing must
        // leave no undo step, or the totals differ.
        int steps = 0;
        for (int i = 0; i < 200; ++i) {
            int last = 0;
            layers->GetLayerRange(nullptr, &last);
            const int count = last + 1;
            const int pages = doc->GetPageCount();
            switch (random() % 6) {
            case 0: {
                const std::string name = "N" + std::to_string(i);
                const int codes[1] = {LAYERPARAM_NAME};
                LONG_PTR values[1] = {reinterpret_cast<LONG_PTR>(name.c_str())};
                // The position runs from -1, the bottom, to count - 1, the top: three layers give
                // -1 to 2.
                if (layers->AddLayer(static_cast<int>(random() % (count + 1)) - 1, nullptr, codes, values, 1) == S_OK)
                    ++steps;
                break;
            }
            case 1:
                if (count > 1 && layers->DeleteLayer(static_cast<int>(random() % count)) == S_OK) ++steps;
                break;
            case 2:
            case 3:
                if (count > 1 && layers->MoveLayer(static_cast<int>(random() % count),
                                                   static_cast<int>(random() % (count + 1)) - 1) == S_OK)
                    ++steps;
                break;
            case 4:
                if (count > 0) layers->SetActiveLayer(static_cast<int>(random() % count)); // not an undo step
                break;
            default:
                if (random() % 2 && pages > 1) {
                    // The number starts at 1, so the master page, number 0, is not deleted.
                    if (doc->DeletePage(1 + static_cast<int>(random() % pages)) == S_OK) ++steps;
                } else if (doc->AddPage(static_cast<int>(random() % (pages + 1))) == S_OK) {
                    ++steps;
                }
            }
        }
        // Choosing the active layer is no undo step: the comparison leaves it
        // out.
        const std::string edited = Dump(model, layers);
        EXPECT_NE(edited, original) << seed;
        int undone = 0;
        while (undo->Undo() == S_OK) ++undone;
        EXPECT_EQ(undone, steps) << seed;
        const std::string back = Dump(model, layers);
        EXPECT_EQ(back.substr(0, back.rfind("active")), original.substr(0, original.rfind("active"))) << seed;
        while (undo->Redo() == S_OK) {}
        const std::string again = Dump(model, layers);
        EXPECT_EQ(again.substr(0, again.rfind("active")), edited.substr(0, edited.rfind("active"))) << seed;
    }
}

// The active layer is open to work while it is shown and its lock value is
// not 1; a failing layer interface gives its failure.
TEST_F(VirtualLayersTest, TheActiveLayerIsAccessibleWhileShownAndUnlocked)
{
    AddNamed(1);
    ASSERT_EQ(layers->SetActiveLayer(1), S_OK);
    // The parameter goes to layer 1 whichever layer is active; the check with layer 0 active
    // relies on this.
    const auto set = [&](int code, LONG_PTR value) {
        LONG_PTR values[1] = {value};
        ASSERT_EQ(layers->LayerParams(TRUE, 1, &code, values, 1), S_OK);
    };
    EXPECT_NE(KmfIsActiveLayerAccessible(layers), 0);
    set(LAYERPARAM_LOCKED, 1);
    EXPECT_EQ(KmfIsActiveLayerAccessible(layers), 0);
    set(LAYERPARAM_LOCKED, 0);
    set(LAYERPARAM_VISIBLE, 0);
    EXPECT_EQ(KmfIsActiveLayerAccessible(layers), 0);
    set(LAYERPARAM_VISIBLE, 1);
    EXPECT_NE(KmfIsActiveLayerAccessible(layers), 0);
    ASSERT_EQ(layers->SetActiveLayer(0), S_OK);
    set(LAYERPARAM_LOCKED, 1);
    EXPECT_NE(KmfIsActiveLayerAccessible(layers), 0) << "another layer's lock";

    // Lives on the stack, so AddRef and Release return fixed counts and delete nothing.
    // LayerParams is left to the base class, whose E_NOTIMPL the first check expects.
    struct Failing final : KmfNullVirtualLayers {
        STDMETHODIMP QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP GetActiveLayer(int* layer) override
        {
            *layer = 0;
            return activeResult;
        }
        HRESULT activeResult = S_OK;
    } failing;
    EXPECT_EQ(KmfIsActiveLayerAccessible(&failing), E_NOTIMPL) << "the parameters' failure";
    failing.activeResult = E_UNEXPECTED;
    EXPECT_EQ(KmfIsActiveLayerAccessible(&failing), E_UNEXPECTED);
}

} // namespace
