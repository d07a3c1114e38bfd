// The float spin button: reading with the comma rule in any locale, the
// evaluation with units, the arrows' growing steps, the range, the default
// format against the shell's printf, and the middle zone's drag.
#include "controls/float_spin.h"
#include "controls_env.h"

#include "kmf/guids.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <clocale>
#include <cstdlib>

namespace {

using namespace ctltest;

// The numeric edit as the spin sees it; it records the change reason of
// every text it is given.
class Buddy : public CSpinBuddyEdit {
public:
    // The spin lives inside its edit, so both share one lifetime, and the two overrides below
    // forward the buddy value straight to it.
    CFloatSpinButton spin;
    std::vector<int> reasons;
    void SetBuddyValue(float value) override { spin.SetValue(value); }
    float GetBuddyValue() override { return spin.GetValue(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The reason is read before the base class handles the message, while the spin still has
        // it set; after the change it is back to SPINREASON_NONE.
        if (message == WM_SETTEXT) reasons.push_back(GetChangeReason());
        return CSpinBuddyEdit::WindowProc(message, wParam, lParam);
    }
};

// A spin and its edit on one parent window. The parent is declared first, so it is built before
// the edit and destroyed after it.
struct Field {
    Parent parent;
    Buddy edit;
    explicit Field(float minimum = -1000, float maximum = 1000, float step = 1, const char* format = "")
    {
        EXPECT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &parent, 1010));
        // The edit must already have its window here, because the spin is created with it as
        // buddy. An empty format selects the default one, "%10.4f".
        EXPECT_TRUE(edit.spin.Create(WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(0, 0, 16, 20), &parent, 1210,
                                     &edit, minimum, maximum, step, 5, format));
        Drain();
    }
    std::string text() const
    {
        CString t;
        edit.GetWindowText(t);
        return static_cast<const char*>(t);
    }
    // Plays a click on an arrow by sending the parent the notification an up-down control sends. A
    // negative delta raises the value: -1 with a step of 1 takes 0 to 1.
    void arrow(int delta)
    {
        NMUPDOWN nm{};
        nm.hdr.hwndFrom = edit.spin.m_hWnd;
        nm.hdr.idFrom = 1210;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iDelta = delta;
        parent.SendMessage(WM_NOTIFY, 1210, reinterpret_cast<LPARAM>(&nm));
    }
};

// Returns a collection set to the given unit, or nullptr when it can't be created. The caller owns
// the reference and has to release it.
IMorUnitCollection* unitsIn(REFCLSID unit)
{
    IMorUnitCollection* units = nullptr;
    if (FAILED(KmfCreateInstance(CLSID_CUnitCollection, nullptr, 1, IID_IMorUnitCollection,
                                 reinterpret_cast<void**>(&units))) ||
        !units)
        return nullptr;
    units->Init();
    units->SetCurrentUnit(&unit);
    return units;
}

// Shared by the plain test and the comma locale test, so both must get identical results. It
// returns void because ASSERT_NE needs that.
void readingCases()
{
    Field f;
    // A second comma ends the number, text without a number reads as 0, and 5000 is clamped to the
    // field's maximum of 1000.
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"1,5", 1.5f},       {"1,5,3", 1.5f}, {"12 mm", 12.0f},
                 {"  -2.25", -2.25f}, {"abc", 0.0f},   {"5000", 1000.0f}};
    for (const Case& c : cases) {
        f.edit.SetWindowText(c.text);
        EXPECT_FLOAT_EQ(f.edit.spin.GetValue(), c.value) << c.text;
    }
    // Typed text with units: the value ReadText left without bound units,
    // converted into the bound collection's unit once there is one.
    f.edit.SetWindowText("12 mm");
    f.edit.spin.ReadText();
    f.edit.spin.EvaluateText();
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 12.0f);
    IMorUnitCollection* cm = unitsIn(CLSID_UnitCentimeter);
    ASSERT_NE(cm, nullptr);
    f.edit.spin.SetUnits(cm);
    f.edit.spin.EvaluateText();
    // 12 mm is 1.2 cm. The comparison has a tolerance because the conversion need not land on the
    // nearest float.
    EXPECT_NEAR(f.edit.spin.Value(), 1.2f, 1e-5);
    // Numbers without a unit count in the current unit, so 2*3 stays 6 and is not converted.
    f.edit.SetWindowText("2*3");
    f.edit.spin.EvaluateText();
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 6.0f);
    // Unbound before the release, so that the spin no longer refers to the collection when this
    // reference is given up.
    f.edit.spin.SetUnits(nullptr);
    cm->Release();
    // The default format, as the shell's printf writes it.
    f.edit.spin.SetValue(2.5f);
    EXPECT_EQ(f.text(), Shell("printf '%10.4f' 2.5"));
    // The literal pins the decimal point even when the process runs under a comma locale: six
    // characters padded to ten columns.
    EXPECT_EQ(f.text(), "    2.5000");
}

TEST(FloatSpinButton, ReadsTheCommaRuleAndEvaluatesUnits)
{
    readingCases();
}

TEST(FloatSpinButton, NumberTextHoldsOnlyWhatTheEvaluatorTakesWhole)
{
    // Units "mm" and "in", the format's own text a degree sign.
    const std::vector<std::string> units = {"mm", "in"};
    const std::string literal = "\xc2\xb0";
    // The whole text has to be used up. "12MM+1in" passes because units match in either case, "12
    // px" fails because px is not in the list, and "mm" fails for lack of a number.
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"12", true},
                 {" 1,5 ", true},
                 {"12 mm", true},
                 {"12MM+1in", true},
                 {"2*(3-1)/4^2#3", true},
                 {"sin30+round(2.6)", true},
                 {"45.0\xc2\xb0", true},
                 {"", false},
                 {"  ", false},
                 {"abc", false},
                 {"mm", false},
                 {"12 second line", false},
                 {"76.2 mm second line", false},
                 {"12 px", false},
                 {"12;", false},
                 {"12 \xc3\xa9", false}};
    for (const Case& c : cases) EXPECT_EQ(CFloatSpinButton::IsNumberText(c.text, units, literal), c.number) << c.text;
}

TEST(FloatSpinButton, ReadsAndWritesTheSameUnderACommaLocale)
{
    if (!UseCommaLocale()) GTEST_SKIP() << "no de_DE locale could be made";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    EXPECT_STREQ(buffer, "1,5"); // the locale is in force
    readingCases();
    // The locale belongs to the whole process, so later tests would inherit the comma. A failed
    // ASSERT in readingCases leaves just that function, so this line still runs.
    std::setlocale(LC_ALL, "C");
}

TEST(FloatSpinButton, FormatsHoldOneFloatingConversion)
{
    // One value is passed, so "%s", "%n", "%*f" or a second "%f" would make printf read arguments
    // wrongly; such formats fall back to the default. A doubled percent sign is plain text and is
    // accepted.
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {{" %2.0f pix", 7, "  7 pix"}, {" %3.0f%% ", 120, " 120% "}, {"%s", 1, "    1.0000"},
                 {"%f %f", 1, "    1.0000"},   {"%n", 1, "    1.0000"},      {"no conversion", 1, "    1.0000"},
                 {"%*f", 1, "    1.0000"},     {"%.2e", 1234.5, "1.23e+03"}};
    for (const Case& c : cases) EXPECT_EQ(CFloatSpinButton::FormatNumber(c.format, c.value), c.text) << c.format;
    // The percent sign is doubled so that the text can stand inside a format and print as a single
    // one.
    EXPECT_EQ(CFloatSpinButton::LiteralText("50% pix"), "50%% pix");
    const std::string big = CFloatSpinButton::FormatNumber("%40.10f", 3.0);
    EXPECT_EQ(big.size(), 40u); // longer than any fixed buffer
}

TEST(FloatSpinButton, HeldArrowsGrowTheirStepsAndTheRangeIsOrdered)
{
    // The wide range keeps the growing steps clear of the maximum, where clamping would hide them.
    Field f(0, 100000, 1);
    f.arrow(-1); // the upper arrow
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 1.0f);
    std::vector<float> steps;
    float last = 1;
    for (int tick = 1; tick <= 34; ++tick) {
        // The timer message is sent directly, so the test doesn't wait for real time to pass.
        f.edit.spin.SendMessage(WM_TIMER, 1, 0);
        steps.push_back(f.edit.spin.Value() - last);
        last = f.edit.spin.Value();
    }
    for (int i = 0; i < 34; ++i) {
        const int counter = i + 1;
        // Ticks 1 to 10 add 1, 11 to 20 add 2, 21 to 30 add 10 and the last four add 100: 530 in
        // all, which takes the value from 1 to 531.
        const float expected = counter > 30 ? 100 : counter > 20 ? 10 : counter > 10 ? 2 : 1;
        EXPECT_FLOAT_EQ(steps[size_t(i)], expected) << "tick " << counter;
    }
    // A click after a pause starts at one step again, downwards.
    const float before = f.edit.spin.Value();
    f.arrow(1);
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), before - 1);
    EXPECT_EQ(f.edit.reasons.back(), SPINREASON_STEP);
    EXPECT_EQ(f.edit.GetChangeReason(), SPINREASON_NONE);

    // The limits come in reversed and are swapped; the value, 530 by now, drops to the new
    // maximum.
    f.edit.spin.SetRange(100, 0, 0, 0);
    EXPECT_FLOAT_EQ(f.edit.spin.Minimum(), 0);
    EXPECT_FLOAT_EQ(f.edit.spin.Maximum(), 100);
    EXPECT_FLOAT_EQ(f.edit.spin.StepSize(), 1); // a step of 0 keeps the old one
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 100);  // clamped into the new range
}

TEST(FloatSpinButton, TheMiddleZoneDragsOneStepAPixel)
{
    Field f(-100, 100, 0.5f);
    f.edit.SetBuddyValue(10);
    RECT c;
    f.edit.spin.GetClientRect(&c);
    const int middle = c.bottom / 2;
    // Setting the start value also wrote text, so the record is emptied to hold the drag's reasons
    // alone.
    f.edit.reasons.clear();
    f.edit.spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, middle));
    EXPECT_TRUE(f.edit.spin.IsDragging());
    f.edit.spin.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, middle + 7));
    // Seven pixels down at 0.5 each take 3.5 from 10.
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 6.5f);
    f.edit.spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, middle + 7));
    EXPECT_FALSE(f.edit.spin.IsDragging());
    EXPECT_EQ(f.edit.reasons, (std::vector<int>{SPINREASON_DRAG, SPINREASON_DRAG, SPINREASON_RELEASE}));
    EXPECT_EQ(f.edit.GetChangeReason(), SPINREASON_NONE);
    // The mouse capture must be given back on release, or the spin would go on receiving mouse
    // input meant for other windows.
    EXPECT_EQ(::GetCapture(), nullptr);
    // Upwards adds.
    f.edit.spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, middle));
    f.edit.spin.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, middle - 3));
    f.edit.spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, middle - 3));
    // Three pixels up add 1.5 to the 6.5 left by the first drag.
    EXPECT_FLOAT_EQ(f.edit.spin.Value(), 8.0f);
    // Creating it wrote the text with reason 5 (the format).
    Parent p;
    Buddy b;
    ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &p, 1020));
    b.spin.Create(WS_VISIBLE | UDS_ALIGNRIGHT, CRect(0, 0, 16, 20), &p, 1220, &b, 0, 10, 1, 5, "%3.1f");
    // A fresh edit is used so that its record shows creation alone, which must write the text
    // exactly once.
    EXPECT_EQ(b.reasons, (std::vector<int>{SPINREASON_FORMAT}));
    EXPECT_EQ(b.spin.GetDlgCtrlID(), 1220);
    const QImage shot = Grab(p.m_hWnd);
    EXPECT_TRUE(Save(shot.copy(0, 0, 140, 60), "float_spin", 2));
}

} // namespace
