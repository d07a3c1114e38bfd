// Property sheets: validation keeps its page, OK reaches only the pages
// that were created, Cancel closes without them.
#include "mfc/propsheet.h"
#include "mfc_test_util.h"

#include <functional>
#include <string>

using mfctest::app;

namespace {

// Runs real modal sheets with no user at hand: a hook that fires while the sheet is being set up
// posts messages to it, and these wait in the queue until the modal loop dispatches them in order.
// The pages and OwnSheet record what happened to them in plain members. The tests read these after
// DoModal has returned, when the windows are gone but the C++ objects still live on the test's
// stack.
class SizePage : public CPropertyPage {
public:
    SizePage() : CPropertyPage(IDD_PAGE1) {}
    int size = 10;
    int oks = 0, activations = 0, cancels = 0;
    std::function<void(SizePage&)> onInit;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_INT, size);
        // Checks the value the line above has just transferred, so the order matters. "500"
        // converts and is refused here, while "x" already fails as a number in DDX_Text.
        DDV_MinMaxInt(pDX, size, 1, 100);
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        // Runs after the base class has put size into the field, so the text a test sets is not
        // overwritten.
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

// The page's parent is the sheet, which handles the PSM_ messages. They are posted rather than
// sent because the caller is still inside the page's initialisation.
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
        // For "500" with a second page, the page change validates and complains once, then OK
        // validates again and complains once more, giving 2; Cancel then ends the sheet.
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
            // The member started at 10, so 42 shows that the field was transferred.
            EXPECT_EQ(size.size, 42) << c.name;
        }
        EXPECT_EQ(size.cancels, c.result == IDCANCEL ? 1 : 0) << c.name;
        EXPECT_EQ(size.m_hWnd, nullptr);
    }
}

namespace {

// A modal sheet of its own class: its OnInitDialog finds the start page made,
// reaches the standard buttons, widens itself; its map hears its messages
// and EndDialog ends it.
class OwnSheet : public CPropertySheet {
public:
    explicit OwnSheet(UINT start) : CPropertySheet("Own", nullptr, start) {}
    BOOL OnInitDialog() override
    {
        CPropertySheet::OnInitDialog();
        CPropertyPage* page = GetActivePage();
        // The start page must already have its window when the base class returns, not only once
        // it is first shown.
        startPageMade = page && page->m_hWnd && ::IsWindow(page->m_hWnd);
        activeAtInit = GetActiveIndex();
        buttonsFound = GetDlgItem(IDOK) && GetDlgItem(IDCANCEL) && GetDlgItem(KV_PSH_APPLY_ID);
        if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
        if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText("&Close");
        RECT units{0, 0, 100, 50};
        ::MapDialogRect(m_hWnd, &units);
        // MapDialogRect has turned 100 dialog units into pixels in place; right is now the width
        // to add.
        mapped = units;
        GetWindowRect(&before);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, before.right - before.left + units.right, before.bottom - before.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Posted, so the checks run from the modal loop after the resizing; the 7 arrives as
        // wParam and is handed to EndDialog.
        PostMessage(WM_USER + 5, 7);
        return TRUE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_USER + 5) {
            RECT r;
            GetWindowRect(&r);
            widened = r.right - r.left;
            char text[32] = {};
            ::GetWindowTextA(::GetDlgItem(m_hWnd, IDOK), text, sizeof text);
            okText = text;
            cancelShown = ::IsWindowVisible(::GetDlgItem(m_hWnd, IDCANCEL)) != FALSE;
            EndDialog(int(wParam));
            *pResult = 0;
            return TRUE;
        }
        return CPropertySheet::OnWndMsg(message, wParam, lParam, pResult);
    }
    // cancelShown starts true, so the test's EXPECT_FALSE also proves that the posted message was
    // handled.
    bool startPageMade = false, buttonsFound = false, cancelShown = true;
    int activeAtInit = -1;
    RECT mapped{}, before{};
    LONG widened = 0;
    std::string okText;
};

} // namespace

TEST(PropertySheets, AModalSheetOfItsOwnClassInitialisesOnItsStartPageAndEndsByEndDialog)
{
    app();
    SizePage size;
    NamePage name;
    // Index 1 counts from zero and makes NamePage the start page.
    OwnSheet sheet(1);
    sheet.AddPage(&size);
    sheet.AddPage(&name);
    sheet.DoModal();
    EXPECT_TRUE(sheet.startPageMade);
    EXPECT_EQ(sheet.activeAtInit, 1);
    EXPECT_TRUE(sheet.buttonsFound);
    EXPECT_GT(sheet.mapped.right, 100);
    EXPECT_EQ(sheet.widened, sheet.before.right - sheet.before.left + sheet.mapped.right);
    EXPECT_EQ(sheet.okText, "&Close");
    EXPECT_FALSE(sheet.cancelShown);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(size.m_hWnd, nullptr);
}
