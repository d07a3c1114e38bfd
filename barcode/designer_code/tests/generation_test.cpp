// Generation in the designer window: every code type previewed through its
// panel, panels replaced only when the type needs another, typed data kept
// across a change of type, the name label and the info line.
#include "host_fixture.h"

#include "barcode/bc_preview_control.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/kbarcode_ids.h"
#include "fake_barcode_outputs.h"
#include "mfc/testing.h"
#include "win/gdi.h"

#include <QFileDialog>

using bcdtest::TestDesigner;
using bcuiwin::Res;

namespace {

// Dark pixels of the preview's canvas.
int DarkPixels(TestDesigner& d)
{
    CBarCodePreview* p = PreviewOfWindow(d.Ctl(IDC_D_PREVIEW));
    if (!p || !p->HasCanvas()) return -1;
    const bcuiwin::DcPixels pixels(p->CanvasDC());
    int n = 0;
    for (int y = 2; y < p->CanvasHeight() - 2; ++y)
        for (int x = 2; x < p->CanvasWidth() - 2; ++x)
            if ((pixels.At(x, y) & 0xFF) < 128) ++n;
    return n;
}

struct TypeCase {
    INT type;
    const char* data;
    UINT panel;
};

const TypeCase kTypes[] = {
    {0, "12345670", 1004},         {1, "1234567", 1004},
    {2, "1234567", 1004},          {3, "12345670", 1004},
    {4, "1234567", 1004},          {5, "1234567", 1004},
    {6, "0317847", 1008},          {7, "393804195", 1008},
    {8, "400638133393", 1000},     {9, "9638507", 1000},
    {10, "03600029145", 1000},     {11, "01234", 1007},
    {12, "12345", 1004},           {13, "1234567890123", 1004},
    {14, "123456789012345", 1004}, {15, "(01)09501101530003", 1004},
    {16, "Code 128", 1004},        {17, "CODE39", 1004},
    {18, "CODE93", 1004},          {19, "A12345B", 1002},
};

} // namespace

TEST(DesignerPreview, EveryTypeDrawsThroughItsPanel)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(8));
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        d.SelectType(c.type);
        ASSERT_NE(d.Code().Panel(), nullptr);
        EXPECT_EQ(UINT(d.Code().Panel()->GetDlgCtrlID()), c.panel);
        d.Code().Panel()->SetCodeData(c.data, TRUE);
        d.Code().RefreshCodePreview();
        bcuiwin::Drain();
        EXPECT_EQ(d.settings.CodeFamily, c.type);
        EXPECT_GT(DarkPixels(d), 200);
        EXPECT_EQ(d.status[0], Res(57721));
        EXPECT_FALSE(bcuiwin::Text(d.Ctl(IDC_D_INFO)).empty());
        bcuiwin::Screenshot(d.m_hWnd, "designer_type_" + std::to_string(c.type));
    }
}

TEST(DesignerPreview, PanelsChangeOnlyWhenTheTemplateDoesAndKeepTheData)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(19));
    CCodeDataPanel* codabar = d.Code().Panel();
    ASSERT_EQ(codabar->GetDlgCtrlID(), 1002);
    codabar->SetCodeData("A1234B", TRUE);
    d.SelectType(4);
    ASSERT_EQ(d.Code().Panel()->GetDlgCtrlID(), 1004);
    EXPECT_EQ(d.Code().Panel()->GetCodeData(), "1234"); // the 2-of-5 filter keeps the digits
    CCodeDataPanel* general = d.Code().Panel();
    d.SelectType(0);
    EXPECT_EQ(d.Code().Panel(), general);
    d.SelectType(17);
    EXPECT_EQ(d.Code().Panel(), general);
    EXPECT_EQ(d.Code().Panel()->GetFilterMode(), 2);
}

TEST(DesignerPreview, SelectionChangeFromTheComboBoxAppliesTheType)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(8));
    HWND combo = d.Ctl(IDC_D_CODE_TYPE);
    ::SendMessageA(combo, CB_SETCURSEL, 19, 0);
    ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_D_CODE_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    bcuiwin::Drain();
    EXPECT_EQ(d.Code().Panel()->GetDlgCtrlID(), 1002);
    EXPECT_EQ(::GetFocus(), combo);
    d.Code().SetFocusFlag(false);
    ::SetFocus(d.Code().Panel()->m_hWnd);
    ::SendMessageA(combo, CB_SETCURSEL, 17, 0);
    ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_D_CODE_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_NE(::GetFocus(), combo);
}

TEST(DesignerPreview, NameLabelIsDrawnBesideTheCode)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB", TRUE);
    d.settings.currentItem.bShowName = 0;
    d.Code().RefreshCodePreview();
    const int without = DarkPixels(d);
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Warehouse shelf 12");
    d.settings.currentItem.bShowName = 1;
    d.settings.currentItem.iNamepos = 4;
    d.settings.currentItem.szFontNameLabel = "DejaVu Sans";
    d.settings.currentItem.iFontSizeLabel = 14;
    d.Code().RefreshCodePreview();
    const int with = DarkPixels(d);
    EXPECT_EQ(d.settings.Name, "Warehouse shelf 12");
    EXPECT_GT(with, without + 30);
    bcuiwin::Screenshot(d.m_hWnd, "designer_label_below");
    d.settings.currentItem.iNamepos = 0;
    d.Code().RefreshCodePreview();
    EXPECT_EQ(DarkPixels(d), without);
}

TEST(DesignerPreview, ExportResultCarriesTheLabelAndUsesMicrometres)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(16));
    d.Code().Panel()->SetCodeData("ABC", TRUE);
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Crate");
    d.settings.currentItem.bShowName = 1;
    d.settings.currentItem.iNamepos = 2;
    d.Code().RefreshCodePreview();
    const double width = d.settings.currentItem.Xdim;
    BarCodeResult* r = d.Code().GenerateCodeForExport();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->label, nullptr);
    EXPECT_STREQ(r->label, "Crate");
    EXPECT_NEAR(r->background.right / 1000.0, width, width * 0.2);
    FreeBarCodeResult(r);
    ::SendMessageA(d.Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, WPARAM(-1), 0);
    d.settings.CodeFamily = -1;
    EXPECT_EQ(d.Code().GenerateCodeForExport(), nullptr);
}

TEST(DesignerPreview, OcrbFaceFallsBackToTheSubstitute)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.settings.szOCRBSubst = "Substitute Face";
    d.settings.currentItem.szFontName = "Other";
    d.Code().ForceOcrbFont();
    // The installed OCR-B is enumerated as "OCR B", neither of the two faces.
    EXPECT_EQ(d.settings.currentItem.szFontName, "Substitute Face");
    d.settings.szOCRBSubst = "";
    d.Code().ForceOcrbFont();
    EXPECT_EQ(d.settings.currentItem.szFontName, "");
}

// Both forms of an ISBN a person types give the same EAN digits and the
// number above the bars; a number of neither form is said on the status line.
TEST(DesignerPreview, IsbnTakesBothTypedFormsAndSaysWhenNeither)
{
    struct Case {
        const char* typed;
        const char* ean;   // the twelve digits the code is made of
        const char* above; // the text above the bars
        bool told;
    };
    const Case cases[] = {
        {"3-16-148410-X", "978316148410", "ISBN 3-16-148410-X", false},
        {"978-3-16-148410-0", "978316148410", "ISBN 978-3-16-148410-0", false},
        {"9783161484100", "978316148410", "ISBN 9783161484100", false},
        {"979103230082", "979103230082", "ISBN 9791032300824", false},
        {"9783161484109", "978316148410", "ISBN XXXXXXXXXX", true}, // wrong check digit
        {"31614841", "97831614841", "ISBN XXXXXXXXXX", true},
    };
    TestDesigner d;
    ASSERT_TRUE(d.Open(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d.Code().Panel()->SetCodeData(c.typed, TRUE);
        d.Code().RefreshCodePreview();
        EXPECT_EQ(d.settings.ISBN, c.ean);
        EXPECT_EQ(d.settings.TextAbove, c.above);
        EXPECT_EQ(d.status[0], c.told ? Res(IDS_D_BAD_ISBN) : Res(IDS_D_READY));
    }
}

// Characters a type cannot carry are filtered out as before, and what was
// left out is said on the status line; data the type takes says nothing.
TEST(DesignerPreview, CharactersLeftOutByTheFilterAreSaid)
{
    struct Case {
        INT type;
        const char* typed;
        const char* kept;
        const char* dropped; // "" for nothing said
    };
    const Case cases[] = {
        {16, "Grüße €5", "Gre 5", "üß€"},
        {17, "CAFÉ-39", "CAF-39", "É"},
        {8, "40O6A8I33393", "406833393", "OAI"},
        {16, "Kavren-128", "Kavren-128", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestDesigner d;
        ASSERT_TRUE(d.Open(c.type));
        HWND edit = ::GetDlgItem(d.Code().Panel()->m_hWnd, IDC_DATA);
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
        ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
        d.Code().Panel()->OnDataUpdate(); // as typing does; the preview follows
        EXPECT_EQ(d.Code().Panel()->GetCodeData(), c.kept);
        if (*c.dropped)
            EXPECT_EQ(d.status[0], Res(IDS_D_LEFT_OUT) + " " + c.dropped);
        else
            EXPECT_EQ(d.status[0], Res(IDS_D_READY));
    }
}

// A 13th digit typed on an EAN-13 stays as typed: a right one is taken, a
// wrong one is said with the right digit; the code is the twelve digits'.
TEST(DesignerPreview, AWrongEan13CheckDigitIsSaidNotReplaced)
{
    struct Case {
        const char* typed;
        char right; // 0: the typed digit is right
    };
    const Case cases[] = {{"4006381333931", 0}, {"4006381333932", '1'}, {"5901234123450", '7'}, {"400638133393", 0}};
    TestDesigner d;
    ASSERT_TRUE(d.Open(8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d.Code().Panel()->SetCodeData(c.typed, TRUE);
        d.Code().RefreshCodePreview();
        EXPECT_EQ(d.Code().Panel()->GetCodeData(), c.typed);
        if (c.right) {
            EXPECT_NE(d.status[0].find(std::string(" is ") + c.right + "."), std::string::npos) << d.status[0];
        } else {
            EXPECT_EQ(d.status[0], Res(IDS_D_READY));
        }
    }
}

// An empty data field draws no code (the generators would draw zeros, or
// Codabar's letters alone), and copy and export say there is nothing to give.
TEST(DesignerPreview, AnEmptyFieldDrawsNothingAndOutputsNothing)
{
    for (INT type : {8, 11, 16, 19}) {
        SCOPED_TRACE(type);
        TestDesigner d;
        ASSERT_TRUE(d.Open(type));
        d.Code().Panel()->SetCodeData("", TRUE);
        d.Code().RefreshCodePreview();
        bcuiwin::Drain();
        EXPECT_EQ(DarkPixels(d), 0);
        FakeBarCodeOutputs fake;
        bcuiwin::Answerer boxes;
        d.Code().CopyCodeToClipboard();
        bool dialogOpened = false;
        kvSetFileDialogAnswerer([&](QFileDialog& f) {
            dialogOpened = true;
            static_cast<QDialog&>(f).reject();
        });
        d.Code().ExportCodeToFile();
        kvSetFileDialogAnswerer({});
        EXPECT_FALSE(dialogOpened);
        EXPECT_TRUE(fake.calls.empty());
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_EQ(boxes.texts[0], Res(IDS_D_NOTHING_TO_OUTPUT));
        // Typed data draws again.
        d.Code().Panel()->SetCodeData(kTypes[type].data, TRUE);
        d.Code().RefreshCodePreview();
        bcuiwin::Drain();
        EXPECT_GT(DarkPixels(d), 200);
    }
}
