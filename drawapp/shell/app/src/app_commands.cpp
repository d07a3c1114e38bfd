// The application's own commands at the end of the command route: the web
// and mail addresses of the Help menu, the freehand precision field of the
// property bar, and the services several windows share: the Document
// Properties sheet and the hide-all-bars toggle.
#include "exe_app.h"

#include "child_frame.h"
#include "exe_doc.h"
#include "frame_ids.h"
#include "main_frame.h"

#include "dialogs/page_setup_pages.h"
#include "exe_view.h"
#include "mfc/controls.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr UINT kSendFeedback = 20337, kMakerPages = 20338, kProductPages = 20335, kSupportPage = 20336;
constexpr UINT kNothingCommand = 20074;
constexpr UINT kStrDocumentProperties = 2090;

// The string whose address a web command opens.
UINT addressString(UINT id)
{
    switch (id) {
    case kSendFeedback: return 2045;
    case kMakerPages: return 2337;
    case kProductPages: return 2335;
    case kSupportPage: return 2336;
    default: return 0;
    }
}

// The hide-all-bars toggle: shown at start, and which gallery bars were up.
struct AllBars {
    bool hidden = false;
    bool wasVisible[4] = {};
};

AllBars& allBars()
{
    static AllBars s;
    return s;
}

} // namespace

bool CExeApp::IsWebOrMailAddress(const std::string& address)
{
    // Only web and mail addresses run; anything else (a path, a program, an
    // unknown scheme) is never handed to the opener.
    for (const std::string scheme : {"https:", "http:", "mailto:"})
        if (address.size() > scheme.size() && address.compare(0, scheme.size(), scheme) == 0) {
            for (char c : address)
                if (static_cast<unsigned char>(c) <= ' ') return false;
            return true;
        }
    return false;
}

std::string CExeApp::WebAddress(UINT id)
{
    const UINT text = addressString(id);
    if (!text) return "";
    CString address;
    address.LoadString(text);
    const std::string s = address.str();
    return IsWebOrMailAddress(s) ? s : std::string();
}

BOOL CExeApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (addressString(nID) && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (pHandlerInfo) return TRUE;
        const std::string address = WebAddress(nID);
        if (nCode == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(pExtra)) ui->Enable(!address.empty());
        } else if (!address.empty()) {
            CHyperLink link;
            link.SetURL(address.c_str());
            link.Open();
        }
        return TRUE;
    }
    if (nID == kNothingCommand && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) return TRUE;
    // The freehand precision field: its value becomes the preference when
    // the entry ends (Enter, the focus leaving, the button released, Escape).
    if (nID == kdraw::kIdPrecision && nCode == EN_CHANGE) {
        if (pHandlerInfo) return TRUE;
        auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
        CSpinEdit* field = frame ? frame->PropertySpin(CMainFrame::kPcPrecision) : nullptr;
        if (!field || !field->m_hWnd) return TRUE;
        const int reason = field->GetChangeReason();
        if (reason == 3 || reason == 6 || reason == 7)
            m_prefs.m_nFreeHandSmoothness = int(std::lround(field->GetPos()));
        return TRUE;
    }
    return CWinApp::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CExeApp::ShowDocumentProperties(int page)
{
    int shown = 1;
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        if (auto* view = dynamic_cast<CExeView*>(frame->TrackedView())) shown = view->GetCurrentPage();
    CPageSetupSheet sheet(kStrDocumentProperties, nullptr, UINT(page), &m_prefs, shown);
    sheet.DoModal();
}

void CExeApp::SetRulersVisible(BOOL visible)
{
    visible = visible ? TRUE : FALSE;
    if (m_prefs.m_bRulerVisible == visible) return;
    m_prefs.m_bRulerVisible = visible;
    if (!m_pDocTemplate) return;
    for (CDocument* d : std::vector<CDocument*>(m_pDocTemplate->GetDocuments()))
        if (auto* doc = dynamic_cast<CExeDoc*>(d)) doc->ShowRulers(visible);
}

void CExeApp::ToggleAllBars()
{
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!frame) return;
    AllBars& s = allBars();
    CControlBar* bars[4] = {frame->GalleryBar(0), frame->GalleryBar(1), frame->GalleryBar(2), frame->GalleryBar(3)};
    if (!s.hidden) {
        for (int i = 0; i < 4; ++i) {
            s.wasVisible[i] = bars[i] && bars[i]->m_hWnd && bars[i]->IsWindowVisible();
            if (s.wasVisible[i]) frame->ShowControlBar(bars[i], FALSE, FALSE);
        }
    } else {
        for (int i = 0; i < 4; ++i)
            if (s.wasVisible[i] && bars[i]) frame->ShowControlBar(bars[i], TRUE, FALSE);
    }
    s.hidden = !s.hidden;
}

CControlBar* CMainFrame::GalleryBar(int index)
{
    switch (index) {
    case 0: return &m_objectStylesBar;
    case 1: return &m_transformationsBar;
    case 2: return &m_layersBar;
    case 3: return &m_clipartsBar;
    default: return nullptr;
    }
}
