// A colour given to the selection: the selected objects take it as one undo
// step, no colour takes the pen or fill away, and nothing selected changes
// nothing.
#include "testbed.h"

#include "kmf/exchange/apply_color.h"
#include "kmf/records/color.h"
#include "kmf/records/styles.h"
#include "style_test_util.h"

#include <string>

namespace seltest {
namespace {

using ApplyColor = SelectionTest;

// The style id of a kind, -1 for none.
LONG StyleIdOf(const tagOBJECTDATA& o, int kind)
{
    IMorObject* object = o.pObject->GetObject();
    LONG id = -1;
    object->GetStyleId(kind, &id);
    object->Release();
    return id;
}

// The colour value of an object's solid fill.
DWORD FillColour(IMorStyleTable* styles, const tagOBJECTDATA& o)
{
    const LONG id = StyleIdOf(o, STYLEKIND_FILL);
    // No fill can be mistaken for this value, because RGB leaves the top byte at zero.
    if (id == -1) return 0xFFFFFFFFu;
    IMorStyle* style = style_test::Style(styles, id);
    if (!style) return 0xFFFFFFFFu;
    const style_test::Bytes packed = style_test::PackOf(style);
    style->Release();
    return packed.at<DWORD>(48);
}

std::string UndoName(IMorUndoManager* undo)
{
    char* name = nullptr;
    // A std::string must not be built from a null pointer, so a missing name gets a text of its
    // own.
    return undo->GetUndoName(&name) == S_OK && name ? name : "<none>";
}

const tagCOLORDATALITE kRed{COLORTYPE_RGB, RGB(255, 0, 0), nullptr};

TEST_F(ApplyColor, TheSelectedObjectsTakeTheColourAsOneStep)
{
    const tagOBJECTDATA a = Rect(1000, 1000, 5000, 5000);
    const tagOBJECTDATA b = Rect(6000, 1000, 9000, 5000);
    const tagOBJECTDATA c = Rect(1000, 6000, 5000, 9000);
    // The third rectangle is never selected and serves as the control. Were it red already, a
    // stray recolouring would go unnoticed.
    const DWORD before = FillColour(styles, c);
    ASSERT_NE(before, RGB(255, 0, 0));
    Reselect({a, b});
    // The last argument picks the target: 2 reaches the fill here, 1 the pen in the next test.
    ExpectUndoable([&] { return KmfApplyColor(doc, &kRed, 2); });
    EXPECT_EQ(FillColour(styles, a), RGB(255, 0, 0));
    EXPECT_EQ(FillColour(styles, b), RGB(255, 0, 0));
    EXPECT_EQ(FillColour(styles, c), before);
    EXPECT_NE(StyleIdOf(a, STYLEKIND_PEN), -1) << "the pen stays";
}

TEST_F(ApplyColor, NoColourTakesThePenAway)
{
    const tagOBJECTDATA a = Rect(1000, 1000, 5000, 5000);
    ASSERT_NE(StyleIdOf(a, STYLEKIND_PEN), -1);
    // Kept to show that removing the pen leaves the very same fill style in place.
    const LONG filled = StyleIdOf(a, STYLEKIND_FILL);
    Reselect({a});
    ExpectUndoable([&] { return KmfApplyColor(doc, nullptr, 1); });
    EXPECT_EQ(StyleIdOf(a, STYLEKIND_PEN), -1);
    EXPECT_EQ(StyleIdOf(a, STYLEKIND_FILL), filled);
}

TEST_F(ApplyColor, NothingSelectedOrNoDocumentChangesNothing)
{
    Rect(1000, 1000, 5000, 5000);
    // The document still holds a rectangle, so a call that ignored the empty selection would show
    // up in the dump.
    sel->ClearAll();
    const std::string dump = Dump();
    // An equal dump alone would miss an empty undo step, so the name of the latest step is
    // compared too.
    const std::string step = UndoName(undo);
    EXPECT_EQ(KmfApplyColor(doc, &kRed, 2), S_OK);
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(UndoName(undo), step);
    // An empty selection is a success, while an object that is no document and a null pointer are
    // told apart by their errors.
    EXPECT_EQ(KmfApplyColor(&tool, &kRed, 2), E_FAIL);
    EXPECT_EQ(KmfApplyColor(nullptr, &kRed, 2), E_INVALIDARG);
}

} // namespace
} // namespace seltest
