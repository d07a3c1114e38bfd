// Property sheets and pages.
#include "mfc/propsheet.h"

#include <cstring>

// Runs property sheets on top of PropertySheetA and ties the windows it makes to page and sheet
// objects. DoModal and Create gather the page records from m_pages, whose order gives the page
// indices, and pass them on; pageDlgProc then attaches a page object to its window when that
// window is initialised. Notifications from the sheet reach CPropertyPage::OnWndMsg, which turns
// them into calls of the page's virtual methods and translates their answers. Thread-local
// variables carry the sheet or style to the callbacks while PropertySheetA runs.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// A page takes its window over at WM_INITDIALOG, like a dialog; the
// sheet's copy of the page record carries the object.
INT_PTR CALLBACK pageDlgProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG) return FALSE;
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    // A page object stands for one window at a time, so one that still has a handle is refused.
    // That is why pages are detached when their sheet ends.
    if (!page || page->m_hWnd || !page->SubclassWindow(hDlg)) return FALSE;
    return page->OnInitDialog();
}

} // namespace

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate)
{
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = MAKEINTRESOURCEA(nIDTemplate);
    m_psp.pfnDlgProc = pageDlgProc;
    // pageDlgProc gets the object back from this pointer, so the page must stay at its address
    // while a sheet uses the record.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (nIDCaption && m_strCaption.LoadString(nIDCaption)) {
        m_psp.dwFlags |= PSP_USETITLE;
        // The title points into m_strCaption, which has to stay unchanged while the record is in
        // use.
        m_psp.pszTitle = m_strCaption;
    }
}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    // Failed validation returns FALSE, which OnWndMsg turns into a refusal to leave the page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    ::SendMessageA(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* n = message == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lParam) : nullptr;
    // Only the sheet's notifications are handled here; those of the page's own controls go to
    // CDialog.
    if (!n || n->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    LRESULT r = 0;
    switch (n->code) {
    // The virtual methods return TRUE to agree, while these notifications mostly want zero for
    // that, so the answers are inverted. OnKillActive returning FALSE gives r = TRUE, and the page
    // stays active.
    case PSN_SETACTIVE: r = OnSetActive() ? 0 : -1; break;
    case PSN_KILLACTIVE: r = OnKillActive() ? FALSE : TRUE; break;
    case PSN_APPLY: r = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; break;
    case PSN_RESET: OnCancel(); break;
    case PSN_QUERYCANCEL: r = OnQueryCancel() ? FALSE : TRUE; break;
    default: return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }
    // The sheet reads the answer as a dialog's message result.
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, r);
    *pResult = r;
    return TRUE;
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd)
{
    m_psh.dwSize = sizeof m_psh;
    m_psh.nStartPage = iSelectPage;
}

namespace {

// The modal sheet being made: its window is taken over once the sheet has
// shown its start page, and its OnInitDialog runs then.
thread_local CPropertySheet* t_modalSheet = nullptr;

int CALLBACK modalSheetCallback(HWND h, UINT message, LPARAM)
{
    if (message != PSCB_INITIALIZED || !t_modalSheet) return 0;
    CPropertySheet* sheet = t_modalSheet;
    // Cleared before OnInitDialog runs, so the sheet is taken over once and later callbacks do
    // nothing.
    t_modalSheet = nullptr;
    if (sheet->SubclassWindow(h)) sheet->OnInitDialog();
    return 0;
}

} // namespace

INT_PTR CPropertySheet::DoModal()
{
    std::vector<PROPSHEETPAGEA> pages;
    for (CPropertyPage* p : m_pages) pages.push_back(p->m_psp);
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd()) parent = main->m_hWnd;
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.hwndParent = parent;
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = UINT(pages.size());
    m_psh.ppsp = pages.data();
    m_psh.pfnCallback = modalSheetCallback;
    // One sheet may be opened while another is still waiting for its callback. Restoring the old
    // value also drops this sheet if PropertySheetA failed before the callback came.
    CPropertySheet* outer = t_modalSheet;
    t_modalSheet = this;
    INT_PTR r = ::PropertySheetA(&m_psh);
    t_modalSheet = outer;
    // The array is local to this call, so the pointer must not outlive it.
    m_psh.ppsp = nullptr;
    // The windows are gone by now. Letting the handles go allows pageDlgProc to attach the same
    // pages in a later DoModal.
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd) {
            p->m_pfnSuper = nullptr;
            p->Detach();
        }
    if (m_hWnd) {
        m_pfnSuper = nullptr;
        Detach();
    }
    // A negative result is failure, a positive one IDOK, and zero IDCANCEL.
    return r < 0 ? -1 : r > 0 ? IDOK : IDCANCEL;
}

void CPropertySheet::EndDialog(int nEndID)
{
    if (m_hWnd) ::EndDialog(m_hWnd, nEndID);
}

namespace {

// The style the sheet being made asks for, read by the template callback.
thread_local DWORD t_sheetStyle = 0;

int CALLBACK sheetCallback(HWND, UINT message, LPARAM lParam)
{
    // A style of DWORD(-1) keeps the template as it is.
    if (message == PSCB_PRECREATE && lParam && t_sheetStyle != DWORD(-1)) {
        // The extended template keeps its style after version, signature, help id and extended style.
        auto* bytes = reinterpret_cast<unsigned char*>(lParam);
        // An extended template has 0xFFFF in its second word, and its style follows 2 + 2 + 4 + 4
        // = 12 bytes. A plain one begins with the style.
        const bool extended = bytes[2] == 0xFF && bytes[3] == 0xFF;
        DWORD style = 0;
        std::memcpy(&style, bytes + (extended ? 12 : 0), sizeof style);
        // The window bits asked for; the template's own dialog bits (its font) stay.
        style = (style & 0xFFFFu) | (t_sheetStyle & 0xFFFF0000u);
        // With 0x50000000 asked for and 0x80C800C4 in the template, the merge gives 0x500000C4,
        // and clearing DS_MODALFRAME leaves 0x50000044.
        if (style & WS_CHILD) style &= ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
        std::memcpy(bytes + (extended ? 12 : 0), &style, sizeof style);
    }
    return 0;
}

} // namespace

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD)
{
    if (m_hWnd) return FALSE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    std::vector<PROPSHEETPAGEA> pages;
    for (CPropertyPage* p : m_pages) pages.push_back(p->m_psp);
    // Unlike DoModal, this does not fall back on the main window.
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK;
    if (dwStyle != DWORD(-1) && (dwStyle & WS_CHILD)) m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.hwndParent = parent;
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = UINT(pages.size());
    m_psh.ppsp = pages.data();
    m_psh.pfnCallback = sheetCallback;
    // Set just for the call, since sheetCallback reads it while the sheet is being made.
    t_sheetStyle = dwStyle;
    INT_PTR r = ::PropertySheetA(&m_psh);
    t_sheetStyle = 0;
    m_psh.ppsp = nullptr;
    HWND h = r > 0 ? reinterpret_cast<HWND>(r) : nullptr;
    if (!h || !SubclassWindow(h)) return FALSE;
    if (dwStyle != DWORD(-1) && (dwStyle & WS_CHILD)) {
        // A child sheet is a part of its parent: no buttons of its own.
        for (int id : {IDOK, IDCANCEL, int(KV_PSH_APPLY_ID), IDHELP})
            if (HWND b = ::GetDlgItem(h, id)) ::ShowWindow(b, SW_HIDE);
    }
    OnInitDialog();
    return TRUE;
}

void CPropertySheet::PostNcDestroy()
{
    // The modeless counterpart of the clean-up after DoModal: pages still holding a handle are
    // released with the sheet's window.
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd) {
            p->m_pfnSuper = nullptr;
            p->Detach();
        }
    CWnd::PostNcDestroy();
}

CWnd* CPropertySheet::GetTabControl() const
{
    if (!m_hWnd) return nullptr;
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0)));
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (!m_hWnd || nPage < 0 || nPage >= GetPageCount()) return FALSE;
    return BOOL(::SendMessageA(m_hWnd, PSM_SETCURSEL, WPARAM(nPage), 0));
}

int CPropertySheet::GetActiveIndex() const
{
    // Before the sheet has its window, the start page counts as the active one.
    if (!m_hWnd) return int(m_psh.nStartPage);
    CWnd* tab = GetTabControl();
    return tab ? int(::SendMessageA(tab->m_hWnd, TCM_GETCURSEL, 0, 0)) : -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    const int i = GetActiveIndex();
    return i >= 0 && i < GetPageCount() ? m_pages[size_t(i)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage) return int(i);
    return -1;
}

namespace {

// The window of a showing sheet, modal or not: the parent of a page that has
// its window.
HWND showingSheet(HWND own, const std::vector<CPropertyPage*>& pages)
{
    // A modal sheet has no handle of its own until modalSheetCallback runs, though a page may
    // already have one, for example during its OnInitDialog.
    if (own) return own;
    for (CPropertyPage* p : pages)
        if (p->m_hWnd) return ::GetParent(p->m_hWnd);
    return nullptr;
}

} // namespace

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage || GetPageIndex(pPage) >= 0) return;
    HWND sheet = showingSheet(m_hWnd, m_pages);
    m_pages.push_back(pPage);
    // With no window yet, being in m_pages is enough: DoModal or Create picks the page up.
    if (!sheet) return;
    if (HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&pPage->m_psp))
        ::SendMessageA(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(h));
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    const int i = GetPageIndex(pPage);
    if (i < 0) return;
    // Looked up before the erase, because the page being removed may be the only one with a window
    // to find the sheet by.
    HWND sheet = showingSheet(m_hWnd, m_pages);
    m_pages.erase(m_pages.begin() + i);
    // The sheet destroys the page's window, which lets the object go.
    if (sheet) ::SendMessageA(sheet, PSM_REMOVEPAGE, WPARAM(i), 0);
}
