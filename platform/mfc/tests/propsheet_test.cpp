// Property sheets: validation keeps its page, OK reaches only the pages
// that were created, Cancel closes without them.
#include "mfc/propsheet.h"
#include "mfc_test_util.h"

#include <functional>

using mfctest::app;

namespace {

class SizePage : public CPropertyPage {
public:
    SizePage() : CPropertyPage(IDD_PAGE1) {}
    int size = 10;
    int oks = 0, activations = 0, cancels = 0;
    std::function<void(SizePage&)> onInit;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_INT, size);
        DDV_MinMaxInt(pDX, size, 1, 100);
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        if (onInit) onInit(*this);
        return TRUE;
    }
    BOOL OnSetActive() override
    {
        ++activations;
        return CPropertyPage::OnSetActive();
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};

class NamePage : public CPropertyPage {
public:
    NamePage() : CPropertyPage(IDD_PAGE2) {}
    CString name = "pic";
    int oks = 0;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_NAME, name); }
    void OnOK() override { ++oks; }
};

void post(CWnd& page, UINT msg, WPARAM w, LPARAM l = 0)
{
    ::PostMessageA(::GetParent(page.m_hWnd), msg, w, l);
}

} // namespace

TEST(PropertySheets, OkReachesOnlyCreatedPagesAndBadFieldsKeepTheirPage)
{
    app();
    struct Case {
        const char* name;
        const char* sizeText;
        bool visitSecond;
        INT_PTR result;
        int sizeOks, nameOks, messages;
    } cases[] = {
        {"ok on the first page", "42", false, IDOK, 1, 0, 0},
        {"ok after visiting both", "42", true, IDOK, 1, 1, 0},
        {"bad field: stays, then cancel", "x", false, IDCANCEL, 0, 0, 1},
        {"bad field blocks the page change", "500", true, IDCANCEL, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SizePage size;
        NamePage name;
        size.onInit = [&](SizePage& p) {
            ::SetDlgItemTextA(p.m_hWnd, IDC_INT, c.sizeText);
            if (c.visitSecond) post(p, PSM_SETCURSEL, 1);
            post(p, PSM_PRESSBUTTON, PSBTN_OK);
            post(p, PSM_PRESSBUTTON, PSBTN_CANCEL); // reached only when OK did not close it
        };
        CPropertySheet sheet("Options");
        sheet.AddPage(&size);
        sheet.AddPage(&name);
        mfctest::Answerer answers(IDOK);
        EXPECT_EQ(sheet.DoModal(), c.result) << c.name;
        EXPECT_EQ(size.oks, c.sizeOks) << c.name;
        EXPECT_EQ(name.oks, c.nameOks) << c.name;
        EXPECT_EQ(int(answers.texts.size()), c.messages) << c.name;
        if (c.result == IDOK) {
            EXPECT_EQ(size.size, 42) << c.name;
        }
        EXPECT_EQ(size.cancels, c.result == IDCANCEL ? 1 : 0) << c.name;
        EXPECT_EQ(size.m_hWnd, nullptr);
    }
}
