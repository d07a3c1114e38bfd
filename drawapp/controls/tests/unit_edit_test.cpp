// The numeric and unit edits: formats and steps per unit, the unit switch,
// rounding of read values, evaluation when an entry ends, change reasons,
// Enter sending OK after the text is evaluated, and the list's ranges.
#include "controls/unit_edit.h"
#include "controls_env.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ctltest;

// A reference to one of the stock units.
IMorUnit* stockUnit(REFCLSID clsid)
{
    auto* stock =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    IMorUnit* unit = nullptr;
    if (stock) {
        stock->FindUnit(&clsid, &unit);
        // Only the collection's reference is given back here. The unit's passes to the caller, who
        // gets null if there was no collection to ask.
        stock->Release();
    }
    return unit;
}

// Owns the one reference that stockUnit returns and releases it at the end of the scope. It must
// not be copied, as each copy would release the same reference again.
struct Unit {
    explicit Unit(REFCLSID clsid) : p(stockUnit(clsid)) {}
    ~Unit()
    {
        if (p) p->Release();
    }
    IMorUnit* p;
};

std::string textOf(const CWnd& w)
{
    CString t;
    w.GetWindowText(t);
    return static_cast<const char*>(t);
}

// A dialog-like parent that reads its unit edit's value when told OK.
class OkParent : public Parent {
public:
    CUnitEdit* edit = nullptr;
    // -1 means that no OK has arrived, which the tests use to show that Enter was left alone.
    int valueAtOk = -1;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The value is read while the command is being handled, not afterwards, so it shows
        // whether the text had already been evaluated when OK was sent.
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK && edit) valueAtOk = edit->GetValue();
        return Parent::OnWndMsg(message, wParam, lParam, pResult);
    }
};

// The parent is declared before the edit, so it is there when the edit is created and goes away
// after it.
struct UnitField {
    OkParent parent;
    CUnitEdit edit;
    explicit UnitField(REFCLSID unit, int type, BOOL enterSendsOk = FALSE, int y = 10)
    {
        EXPECT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, y, 130, y + 22), &parent, 1010));
        parent.edit = &edit;
        // The type is set before the unit, and the own-unit flag before SetUnits, so the edit is
        // fully set up when the unit makes it show its text. The local Unit drops its reference
        // when the constructor ends.
        edit.SetUnitType(type, enterSendsOk);
        Unit u(unit);
        edit.m_bUseOwnUnit = TRUE;
        edit.SetUnits(u.p);
        Drain();
    }
    std::string text() const { return textOf(edit); }
    void leave(const char* typed)
    {
        // Sending WM_KILLFOCUS directly ends the entry as a real loss of focus would, without
        // depending on which window the system has made active.
        edit.SetWindowText(typed);
        edit.SendMessage(WM_KILLFOCUS, 0, 0);
    }
};

TEST(UnitEdit, ShowsLengthsInEachUnitWithItsStepAndPrecision)
{
    UnitField fine(CLSID_UnitMillimeter, 3);
    // 500 micrometres are 0.5 mm; the leading blank comes from padding the number to five
    // characters, as 25.40 needs.
    fine.edit.SetValue(500);
    EXPECT_EQ(fine.text(), " 0.50 mm");
    EXPECT_FLOAT_EQ(fine.edit.Spin()->StepSize(), 0.1f);
    // Half a step here means half of the last shown digit, 0.01 / 2, and not half of the spin's
    // step of 0.1.
    EXPECT_FLOAT_EQ(fine.edit.GetHalfStep(), 0.005f);
    // The spin's control id is the edit's 1010 plus 200.
    EXPECT_EQ(fine.edit.Spin()->GetDlgCtrlID(), 1210);

    // 25400 micrometres; the figures are those of units(1): 25.4 mm, 1 in,
    // 72 pt, 6 pica, 96 px (at 96 pixels an inch).
    struct Case {
        const CLSID* unit;
        const char* shown;
    } cases[] = {{&CLSID_UnitMillimeter, "25.40 mm"},
                 {&CLSID_UnitInch, "1.000 in"},
                 {&CLSID_UnitPoint, "72"},
                 {&CLSID_UnitPica, "6"},
                 {&CLSID_UnitPixel, "96"}};
    UnitField f(CLSID_UnitMillimeter, 2);
    f.edit.SetValue(25400);
    for (const Case& c : cases) {
        Unit u(*c.unit);
        ASSERT_NE(u.p, nullptr);
        f.edit.SetUnits(u.p);
        // Only the figure is searched for, so padding and the unit's suffix are left open.
        EXPECT_NE(f.text().find(c.shown), std::string::npos) << f.text();
        // The units are switched one after another on the same field, so any rounding loss in one
        // switch would carry into the next. The length must read 25400 after each.
        EXPECT_EQ(f.edit.GetValue(), 25400) << f.text();
    }
    // Back to millimetres from inches keeps the length too.
    Unit mm(CLSID_UnitMillimeter);
    f.edit.SetUnits(mm.p);
    EXPECT_EQ(f.text(), "25.40 mm");
}

TEST(UnitEdit, ReadsTheNearestMicrometreAndEvaluatesWhenLeft)
{
    UnitField f(CLSID_UnitMillimeter, 5);
    // 2.3 has no exact binary form, so cutting off instead of rounding could read 2299. The last
    // two rows are 0.4 and 0.6 of a micrometre and fall on either side of the rounding limit; -1.7
    // covers values below zero.
    struct Read {
        const char* typed;
        int micrometres;
    } reads[] = {{"2.3", 2300}, {"2.5", 2500}, {"-1.7", -1700}, {"0.0004", 0}, {"0.0006", 1}};
    for (const Read& r : reads) {
        f.edit.SetWindowText(r.typed);
        // Nothing has ended the entry yet: GetValue reads the text as it stands, without waiting
        // for the focus to go.
        EXPECT_EQ(f.edit.GetValue(), r.micrometres) << r.typed;
    }
    // An entry with a unit is converted, so 10 cm becomes 100 mm, while the plain product 2*3 is
    // taken in the field's own unit.
    struct Left {
        const char* typed;
        const char* shown;
    } left[] = {{"10 cm", "100.00 mm"}, {"1 in", "25.40 mm"}, {"2*3", " 6.00 mm"}};
    for (const Left& l : left) {
        f.leave(l.typed);
        EXPECT_EQ(f.text(), l.shown) << l.typed;
    }
    // Type 7 holds at least 100 micrometres.
    UnitField least(CLSID_UnitMillimeter, 7);
    least.leave("0");
    // The minimum of 100 micrometres is 0.1 mm, so the 0 typed is raised to it.
    EXPECT_EQ(least.text(), " 0.10 mm");
}

TEST(UnitEdit, TextThatIsNoNumberStaysAsTypedWhenLeft)
{
    // Left, a number is evaluated and shown in the unit; other text stays for
    // the dialog to refuse, and the check passes only the first.
    struct Case {
        const char* typed;
        const char* shown;
        BOOL number;
    } cases[] = {{"12", "12.00 mm", TRUE},
                 {"2*3 mm", " 6.00 mm", TRUE},
                 {"abc", "abc", FALSE},
                 {"76.2 mm second line", "76.2 mm second line", FALSE},
                 {"", "", FALSE}};
    for (const Case& c : cases) {
        UnitField f(CLSID_UnitMillimeter, 4);
        // A value is set first so that a field which fell back to it would show 1.50 mm; this
        // tells keeping the typed text apart from restoring the old one.
        f.edit.SetValue(1500);
        f.leave(c.typed);
        EXPECT_EQ(f.text(), c.shown) << c.typed;
        EXPECT_EQ(f.edit.Spin()->TextIsNumber(), c.number) << c.typed;
        if (c.number) EXPECT_TRUE(f.edit.CheckEntry()) << c.typed;
    }
}

TEST(UnitEdit, UnknownTypesChangeOnlyTheType)
{
    UnitField f(CLSID_UnitMillimeter, 4);
    f.edit.SetValue(1500);
    // 13 and -1 are stored as given, but the range, format and text stay those of type 4, whose
    // upper limit is 1000000 micrometres, or 1000 mm.
    for (int type : {13, -1}) {
        f.edit.SetUnitType(type);
        EXPECT_EQ(f.edit.GetUnitType(), type);
        EXPECT_EQ(f.edit.Minimum(), 0);
        EXPECT_EQ(f.edit.Maximum(), 1000000);
        EXPECT_EQ(f.text(), " 1.50 mm");
    }
}

TEST(UnitEdit, EnterSendsOkWithTheEvaluatedText)
{
    // The second pass uses a decimal comma, because the evaluated text is written and then read
    // again and both must follow the same convention. A missing locale counts as a failure, not as
    // a skipped case.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (std::strcmp(locale, "C") != 0 && !UseCommaLocale()) {
            ADD_FAILURE() << "no de_DE locale could be made";
            continue;
        }
        UnitField f(CLSID_UnitMillimeter, 4, TRUE);
        f.edit.SetWindowText("10 cm");
        MSG msg{};
        msg.hwnd = f.edit.m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        // The key is handed in as a message loop would do it. TRUE means that the edit consumed
        // it, so the dialog would not treat Enter a second time.
        EXPECT_TRUE(f.edit.PreTranslateMessage(&msg));
        // 10 cm are 100000 micrometres; the value reaches the parent only if the evaluation comes
        // before the OK.
        EXPECT_EQ(f.parent.valueAtOk, 100000) << locale;
        EXPECT_EQ(f.edit.GetChangeReason(), SPINREASON_ENTER);
        // The locale belongs to the whole process, so it is put back before anything else formats
        // numbers.
        std::setlocale(LC_ALL, "C");
    }
    // Without the flag Enter is the dialog's own.
    UnitField plain(CLSID_UnitMillimeter, 4, FALSE);
    MSG msg{};
    msg.hwnd = plain.edit.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    EXPECT_FALSE(plain.edit.PreTranslateMessage(&msg));
    EXPECT_EQ(plain.parent.valueAtOk, -1);
}

// A numeric edit that records the reason of every text it is given.
class ReasonEdit : public CSpinEdit {
public:
    std::vector<int> reasons;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The reason is noted before the base class handles the text, so the edit has to set the
        // reason before it rewrites itself, not after.
        if (message == WM_SETTEXT) reasons.push_back(GetChangeReason());
        return CSpinEdit::WindowProc(message, wParam, lParam);
    }
};

TEST(SpinEdit, RecordsWhyEachEntryEnded)
{
    Parent parent;
    Parent other;
    ReasonEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &parent, 1010));
    edit.SetSpinRange(0, 100, 1, 10, FALSE);
    edit.SetFormat("%5.1f");
    ASSERT_NE(edit.Spin(), nullptr);
    EXPECT_EQ(edit.Spin()->GetDlgCtrlID(), 1210);

    // A typed character is itself a change with a reason of its own, before any key ends the
    // entry.
    edit.SendMessage(WM_CHAR, '4', 0);
    EXPECT_EQ(edit.GetChangeReason(), SPINREASON_FORMAT);
    struct Key {
        UINT key;
        int reason;
    } keys[] = {{VK_RETURN, SPINREASON_ENTER}, {VK_TAB, SPINREASON_TAB}, {VK_ESCAPE, SPINREASON_ESCAPE}};
    for (const Key& k : keys) {
        edit.reasons.clear();
        edit.SetWindowText("2*3");
        // SetWindowText arrives as WM_SETTEXT too and would be recorded, so the list is emptied
        // again just before the key. What follows is then the key's own single rewrite.
        edit.reasons.clear();
        edit.SendMessage(WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(edit.GetChangeReason(), k.reason);
        ASSERT_EQ(edit.reasons.size(), 1u);
        EXPECT_EQ(edit.reasons[0], k.reason);
    }
    // Enter with a return-focus window: the rewrite with 3, then 6 when the
    // focus moves away.
    edit.SetFocus();
    edit.SetReturnFocus(other.m_hWnd);
    edit.reasons.clear();
    edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    Drain();
    ASSERT_GE(edit.reasons.size(), 1u);
    EXPECT_EQ(edit.reasons[0], SPINREASON_ENTER);
    // The second rewrite is checked only if it came, since it hangs on the focus change being
    // delivered.
    if (edit.reasons.size() > 1) EXPECT_EQ(edit.reasons[1], SPINREASON_RELEASE);
    // A focus loss right after the spin's release evaluates nothing.
    edit.SetChangeReason(SPINREASON_RELEASE);
    edit.reasons.clear();
    edit.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(edit.reasons.empty());
    EXPECT_EQ(edit.GetChangeReason(), SPINREASON_RELEASE);
}

// The spin takes its width from the edit's right end once: the pair fills
// the edit's rectangle, and showing a page again with the spin left
// detached keeps it so.
TEST(SpinEdit, TheSpinTakesItsRoomFromTheEditOnce)
{
    struct Case {
        const char* name;
        bool unitEdit;
        const char* shown;
    } cases[] = {{"spin edit", false, "100.0 %"}, {"unit edit", true, "25.40 mm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        CUnitEdit unitEdit;
        CSpinEdit spinEdit;
        // One reference serves both kinds, so the checks are written once; the edit that is not
        // chosen is never created as a window.
        CSpinEdit& edit = c.unitEdit ? unitEdit : spinEdit;
        const CRect placed(10, 10, 110, 32);
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, placed, &parent, 1010));
        if (c.unitEdit) {
            Unit mm(CLSID_UnitMillimeter);
            unitEdit.SetUnitType(4);
            unitEdit.SetUnits(mm.p);
            unitEdit.SetValue(25400);
        } else {
            // The doubled percent sign in the format prints one, so the position 100 appears as
            // 100.0 %.
            edit.SetSpinRange(0.1f, 999.9f, 1, 0, FALSE);
            edit.SetFormat("%3.1f %%");
            edit.SetPos(100);
        }
        Drain();
        ASSERT_NE(edit.Spin(), nullptr);
        // Turns a window's screen rectangle into the parent's client coordinates, in which placed
        // was given. The count of 2 makes MapWindowPoints take the rectangle as two corner points.
        auto rectOf = [&parent](HWND w) {
            CRect r;
            ::GetWindowRect(w, &r);
            ::MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        CRect spin = rectOf(edit.Spin()->m_hWnd);
        const CRect field = rectOf(edit.m_hWnd);
        EXPECT_EQ(field.left, placed.left);
        // The two windows must meet without gap or overlap, and together end where the edit alone
        // was placed.
        EXPECT_EQ(field.right, spin.left);
        EXPECT_EQ(spin.right, placed.right);
        EXPECT_EQ(field.Height(), placed.Height());
        EXPECT_GT(field.Width(), placed.Width() / 2);
        EXPECT_EQ(textOf(edit), c.shown);
        // Hidden and shown again with the spin detached, as docking pages do.
        edit.SetAttachSpin(FALSE);
        edit.ShowWindow(SW_HIDE);
        edit.ShowWindow(SW_SHOW);
        // If the room were taken again on showing, the field would be narrower by another spin's
        // width and the spin would have moved left.
        EXPECT_EQ(rectOf(edit.m_hWnd), field);
        EXPECT_EQ(rectOf(edit.Spin()->m_hWnd), spin);
        if (c.unitEdit) EXPECT_TRUE(Save(Grab(parent.m_hWnd).copy(0, 0, 130, 44), "spin_edit_room", 2));
    }
}

TEST(UnitEdit, ListFollowsTheDocumentsPageAndScreenshot)
{
    UnitField size(CLSID_UnitMillimeter, 2, FALSE, 10);
    UnitField position(CLSID_UnitMillimeter, 12, FALSE, 10);
    UnitField other(CLSID_UnitMillimeter, 4, FALSE, 10);
    // Held as a reference, so that the count near the end sees edits that were added after this
    // line.
    const auto& listed = UnitEditList().Edits();
    EXPECT_NE(std::find(listed.begin(), listed.end(), &size.edit), listed.end());

    // A 300 x 200 mm document in inches becomes active.
    IMorDocument* document = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, 1, IID_IMorDocument, reinterpret_cast<void**>(&document)),
              S_OK);
    // The page is given in micrometres, so 300000 becomes 300 in fields that show millimetres.
    const SIZE page{300000, 200000};
    ASSERT_EQ(document->CreateModel(1, FALSE, FALSE, &CLSID_UnitInch, &page), S_OK);
    RECT pageRect{};
    ASSERT_EQ(document->GetPageRect(&pageRect), S_OK);
    ASSERT_EQ(std::max(pageRect.right - pageRect.left, pageRect.bottom - pageRect.top), 300000);
    UnitEditList().UpdateRanges(document);
    // The longer side limits the size field from above and, with its sign turned, the position
    // field from below. Type 4 ignores the page and keeps 1000 mm.
    EXPECT_FLOAT_EQ(size.edit.Spin()->Maximum(), 300.0f);
    EXPECT_FLOAT_EQ(position.edit.Spin()->Minimum(), -300.0f);
    EXPECT_FLOAT_EQ(other.edit.Spin()->Maximum(), 1000.0f);
    size.edit.SetValue(25400);
    // Now the document's inches replace the millimetres the field was made with; the length itself
    // must not change.
    UnitEditList().SetUnitCollection(document);
    EXPECT_EQ(size.text(), "1.000 in");
    EXPECT_EQ(size.edit.GetValue(), 25400);
    // A spin without a unit of its own evaluates into the list's unit.
    other.edit.m_bUseOwnUnit = FALSE;
    {
        CUnitEdit plain;
        ASSERT_TRUE(plain.Create(WS_CHILD | WS_BORDER, CRect(0, 0, 80, 20), &other.parent, 1020));
        plain.SetUnitType(4);
        // The edit takes the list's current unit, inches at this point, so 25.4 mm typed in comes
        // out as 1.000 in.
        plain.SetUnits(UnitEditList().CurrentUnit());
        plain.SetWindowText("25.4 mm");
        plain.SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(textOf(plain), "1.000 in");
    }
    // The list gives up its units while the document they came from still exists; only then is the
    // document released.
    UnitEditList().ReleaseUnits();
    document->Release();
    {
        CUnitEdit gone;
        // An edit joins the list on construction, before it has a window, and must be in it
        // exactly once.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), &gone), 1);
    }

    // Three fields as a person sees them.
    Parent parent;
    CUnitEdit fields[3];
    const CLSID* units[] = {&CLSID_UnitMillimeter, &CLSID_UnitInch, &CLSID_UnitPixel};
    for (int i = 0; i < 3; ++i) {
        // Rows are 30 apart and 22 high, so the third ends at y 92, within the 110 that are saved.
        ASSERT_TRUE(fields[i].Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10 + 30 * i, 120, 32 + 30 * i),
                                     &parent, 1010 + i));
        fields[i].SetUnitType(4);
        Unit u(*units[i]);
        fields[i].SetUnits(u.p);
        // The same length goes into all three fields, so the picture shows one inch in three
        // units.
        fields[i].SetValue(25400);
    }
    Drain();
    EXPECT_EQ(textOf(fields[1]), "1.000 in");
    EXPECT_TRUE(Save(Grab(parent.m_hWnd).copy(0, 0, 200, 110), "unit_edits", 2));
}

} // namespace
