// The layer combo on a real document: the layers listed last first, the
// choice of the active layer, the icon zones of the closed combo and of the
// dropped list, the core's notifications and the emptying at the last close.
#include "controls/layer_combo.h"
#include "controls_env.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ctltest;

// A document of three ordinary layers A, B, C (ids 0, 1, 2), active.
struct Layers {
    // Both pointers hold references that the destructor gives back.
    IMorDocument* document = nullptr;
    IMorVirtualLayers* layers = nullptr;
    Layers()
    {
        EXPECT_EQ(
            KmfCreateInstance(CLSID_CDocUnknown, nullptr, 1, IID_IMorDocument, reinterpret_cast<void**>(&document)),
            S_OK);
        const SIZE page{210000, 297000};
        EXPECT_EQ(document->CreateModel(1, FALSE, FALSE, &CLSID_UnitMillimeter, &page), S_OK);
        EXPECT_EQ(document->GetVirtualLayers(&layers), S_OK);
        int first = 0, last = -1;
        // The range tells which layers a new document already has; last starts at -1, which stands
        // for none.
        layers->GetLayerRange(&first, &last);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            const int code = LAYERPARAM_NAME;
            LONG_PTR value = reinterpret_cast<LONG_PTR>(names[i]);
            // A layer that exists is renamed and a missing one is added after its predecessor.
            // With last = 0, A renames layer 0, B is added after 0 and C after 1.
            if (i <= last) {
                layers->LayerParams(TRUE, i, &code, &value, 1);
            } else {
                int added = -1;
                layers->AddLayer(i - 1, &added, &code, &value, 1);
            }
        }
        layers->GetLayerRange(&first, &last);
        EXPECT_EQ(last, 2);
        layers->SetActiveLayer(0);
        SetActiveDocument(document);
    }
    ~Layers()
    {
        // The document stops being the active one before its references are released, so the
        // active document never points to a released one.
        SetActiveDocument(nullptr);
        layers->Release();
        document->Release();
    }
    LONG_PTR param(int layer, int code)
    {
        // FALSE reads and TRUE writes. The -1 remains if the call stores nothing, so a failed read
        // does not look like a state of 0 or 1.
        LONG_PTR v = -1;
        layers->LayerParams(FALSE, layer, &code, &v, 1);
        return v;
    }
    int active()
    {
        int a = -1;
        layers->GetActiveLayer(&a);
        return a;
    }
};

// The tests declare this after Layers, so the combo is destroyed while the document still exists.
struct LayerBox {
    Parent parent;
    CLayerCombo combo;
    LayerBox()
    {
        EXPECT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(10, 10, 180, 200),
                                 &parent, 45251));
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // A missing item becomes "?", which fails the comparison of names instead of dereferencing
        // null.
        for (int i = 0; i < combo.GetCount(); ++i) out.push_back(combo.ItemAt(i) ? combo.ItemAt(i)->name : "?");
        return out;
    }
};

TEST(LayerCombo, ListsTheLayersLastFirstAndChoosesTheActiveLayer)
{
    Layers doc;
    LayerBox c;
    c.combo.SetFocusTarget(c.parent.m_hWnd);
    c.combo.ReloadLayers(doc.document);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"C", "B", "A"}));
    // The list runs backwards, so the index is 2 minus the layer's id: layer 0 is at index 2.
    EXPECT_EQ(c.combo.GetCurSel(), 2 - doc.active());
    c.combo.SetCurSel(0);
    // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent
    // by hand, with the id in the low word and the code in the high word.
    c.parent.SendMessage(WM_COMMAND, MAKEWPARAM(45251, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c.combo.m_hWnd));
    EXPECT_EQ(doc.active(), 2);
    EXPECT_EQ(::GetFocus(), c.parent.m_hWnd);
    // The core tells of an active layer chosen elsewhere.
    doc.layers->SetActiveLayer(0);
    EXPECT_EQ(c.combo.GetCurSel(), 2);
}

TEST(LayerCombo, IconZonesToggleTheLayersStates)
{
    Layers doc;
    LayerBox c;
    c.combo.ReloadLayers(doc.document);
    c.combo.SetCurSel(1); // layer B, id 1
    // The x values sit on both sides of each zone's border: 17 is the last of the first zone, 18
    // and 33 bound the second, 34 and 50 the third, and 51 is past them all.
    struct {
        int x;
        int code; // 0: none, the default processing
    } closed[] = {{17, LAYERPARAM_VISIBLE},   {18, LAYERPARAM_LOCKED},    {33, LAYERPARAM_LOCKED},
                  {34, LAYERPARAM_PRINTABLE}, {50, LAYERPARAM_PRINTABLE}, {51, 0}};
    for (const auto& k : closed) {
        // All three states are read beforehand, so the check below proves both that the zone's own
        // state flipped and that the other two did not.
        const LONG_PTR before[3] = {doc.param(1, 1), doc.param(1, 2), doc.param(1, 3)};
        c.combo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(k.x, 5));
        c.combo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(k.x, 5));
        // A press outside the icon zones gets the default processing, which may drop the list;
        // closing it lets the next press meet a closed combo.
        c.combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
        Drain();
        for (int code = 1; code <= 3; ++code)
            EXPECT_EQ(doc.param(1, code), code == k.code ? !before[code - 1] : before[code - 1])
                << "x " << k.x << " code " << code;
    }
    const CLayerCombo::Item* b = c.combo.ItemAt(1);
    ASSERT_TRUE(b);
    // The combo keeps its own copy of the states, which must agree with the document after the
    // toggles.
    EXPECT_EQ(b->visible, int(doc.param(1, LAYERPARAM_VISIBLE)));
    EXPECT_EQ(b->locked, int(doc.param(1, LAYERPARAM_LOCKED)));

    // In the dropped list: zones by x, the item by the top index and y.
    const int h = c.combo.ItemHeight();
    EXPECT_EQ(int(c.combo.SendMessage(CB_GETITEMHEIGHT, 0)), h);
    // The borders lie one pixel further right than in the closed combo: 18 is still the first zone
    // here, and 19 begins the second.
    struct {
        int x, item, code;
    } list[] = {{18, 0, LAYERPARAM_VISIBLE}, {19, 2, LAYERPARAM_LOCKED}, {35, 0, LAYERPARAM_PRINTABLE}, {52, 1, 0}};
    for (const auto& k : list) {
        const int layer = 2 - k.item;
        const LONG_PTR before[3] = {doc.param(layer, 1), doc.param(layer, 2), doc.param(layer, 3)};
        // The y is the middle of the item's row, for instance 2 * h + h / 2 for item 2. A result
        // other than 0 means that an icon zone took the click.
        const LRESULT r = c.combo.SendMessage(WM_LBTRACKPOINT, 0, MAKELPARAM(k.x, k.item * h + h / 2));
        EXPECT_EQ(r != 0, k.code != 0) << "x " << k.x;
        for (int code = 1; code <= 3; ++code)
            EXPECT_EQ(doc.param(layer, code), code == k.code ? !before[code - 1] : before[code - 1])
                << "x " << k.x << " code " << code;
        if (k.code) EXPECT_EQ(c.combo.GetCurSel(), k.item) << "the toggled item becomes the selection";
    }
    c.combo.SetCurSel(0);
    EXPECT_TRUE(Save(Grab(c.combo.m_hWnd), "layer_combo", 2));
}

TEST(LayerCombo, FollowsTheCoresNotifications)
{
    Layers doc;
    LayerBox c;
    c.combo.ReloadLayers(doc.document);
    // A change made elsewhere updates only its item.
    const int code = LAYERPARAM_NAME;
    LONG_PTR value = reinterpret_cast<LONG_PTR>("Bee");
    // Written through the document's interface and not through the combo, so the new name can
    // reach the list only by the notification.
    doc.layers->LayerParams(TRUE, 1, &code, &value, 1);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"C", "Bee", "A"}));
    const int visible = LAYERPARAM_VISIBLE;
    LONG_PTR hidden = 0;
    doc.layers->LayerParams(TRUE, 2, &visible, &hidden, 1);
    // Layer 2 is item 0; its neighbour must keep its state.
    EXPECT_EQ(c.combo.ItemAt(0)->visible, 0);
    EXPECT_EQ(c.combo.ItemAt(1)->visible, 1);
    // A system layer's parameters (a negative id) are not the combo's.
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    ASSERT_TRUE(service);
    LONG_PTR other = reinterpret_cast<LONG_PTR>("System");
    // The -1 is the layer's id. Were it not turned away, the name "System" could show up in the
    // list.
    tagMORLAYERPARAMSNOTIFY system{sizeof system, 0, -1, &code, &other, 1};
    service->Notify(doc.document, 402, &system);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"C", "Bee", "A"}));
    // A new layer reloads the list.
    int added = -1;
    LONG_PTR name = reinterpret_cast<LONG_PTR>("D");
    // Added after layer 2, the new layer is the last one and therefore comes first in the list.
    doc.layers->AddLayer(2, &added, &code, &name, 1);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"D", "C", "Bee", "A"}));
    // The last document going empties the combo.
    ASSERT_EQ(KmfOpenDocumentCount(), 1);
    // Only the notice is sent here: the document itself is still held and is released later by the
    // destructor of Layers.
    service->Notify(doc.document, 411, nullptr);
    service->Release();
    EXPECT_EQ(c.combo.GetCount(), 0);
}

} // namespace
