// The drawing view's display commands: the ink slides of a four-colour
// separation (the view's own colour mode), Redraw of every view of the
// drawing, and the full-screen preview of the page shown, which lasts until
// a key or a mouse button.
#include "exe_view.h"

#include "exe_doc.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/device.h"
#include "win/user.h"

namespace {

constexpr UINT kAllSlides = 20221, kCyanSlide = 20222, kBlackSlide = 20223, kMagentaSlide = 20224;
constexpr UINT kYellowSlide = 20225, kRedraw = 20205, kFullScreenPreview = 20228;
constexpr char kPreviewClass[] = "{ECD870EE-5F99-45dc-A9B5-3722AE39DD86}";

// The colour mode of each slide command: 1 all inks, 2-5 one ink as grey.
int slideMode(UINT id)
{
    switch (id) {
    case kAllSlides: return 1;
    case kCyanSlide: return 2;
    case kMagentaSlide: return 3;
    case kYellowSlide: return 4;
    case kBlackSlide: return 5;
    default: return 0;
    }
}

// What the preview shows; overwritten by the next preview.
struct PreviewState {
    CKWDoc* document = nullptr;
    CStdNode* page = nullptr;
    bool registered = false;
};

PreviewState& preview()
{
    static PreviewState state;
    return state;
}

// The drawing's members are called without the sanitizer's dynamic type
// check: the core exports them, not its type information.
__attribute__((no_sanitize("vptr"))) void paintPreview(HWND window)
{
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(window, &ps);
    PreviewState& s = preview();
    IUnknown* unknown = s.document ? reinterpret_cast<IUnknown*>(s.document->GetKWDocIUnknown()) : nullptr;
    void* p = nullptr;
    if (dc && unknown && SUCCEEDED(unknown->QueryInterface(IID_IMorDocument, &p)) && p) {
        auto* core = static_cast<IMorDocument*>(p);
        RECT page{}, client{};
        core->GetPageRect(&page);
        ::GetClientRect(window, &client);
        tagDEVICETYPE type{DEVKIND_SCREEN, 1, REDRAW_ANTIALIAS, 0x20004};
        core->RenderToDC(dc, nullptr, &client, s.document->GetPageNum(s.page), &page, nullptr, nullptr, &type, 0, 0,
                         nullptr, 0, FALSE);
        core->Release();
    }
    ::EndPaint(window, &ps);
}

LRESULT CALLBACK previewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: paintPreview(window); return 0;
    // Any key or button ends the preview; moving the mouse does not.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

BOOL CExeView::onDisplayCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const int mode = slideMode(nID);
    if (!mode && nID != kRedraw && nID != kFullScreenPreview) return FALSE;
    if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) return FALSE;
    if (pHandlerInfo) return TRUE;
    const bool update = nCode == CN_UPDATE_COMMAND_UI;
    auto* ui = static_cast<CCmdUI*>(pExtra);
    if (update && !ui) return FALSE;
    if (mode) {
        tagDEVICETYPE type{};
        const bool read = m_pView && SUCCEEDED(m_pView->GetDeviceType(&type));
        if (update) {
            ui->Enable(m_pView != nullptr);
            ui->SetRadio(read && int(type.dwReserved) == mode);
        } else if (read) {
            type.dwReserved = DWORD(mode);
            m_pView->SetDeviceType(&type);
            m_pView->DrawDocument(nullptr);
        }
        return TRUE;
    }
    if (nID == kRedraw) {
        if (update)
            ui->Enable(m_pViews != nullptr);
        else if (m_pViews)
            m_pViews->RedrawAll();
        return TRUE;
    }
    if (update) {
        CExeDoc* doc = GetDocument();
        ui->Enable(doc && doc->m_pKWDoc && m_pView);
    } else {
        RunFullScreenPreview();
    }
    return TRUE;
}

void CExeView::RunFullScreenPreview()
{
    CExeDoc* doc = GetDocument();
    if (!doc || !doc->m_pKWDoc) return;
    PreviewState& s = preview();
    s.document = doc->m_pKWDoc;
    s.page = GetCurrentPageNode();
    if (!s.registered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = previewProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kPreviewClass;
        if (!::RegisterClassA(&wc)) return;
        s.registered = true;
    }
    HWND window = ::CreateWindowExA(0, kPreviewClass, "Preview", WS_POPUP | WS_VISIBLE | WS_MAXIMIZE, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    AfxGetInstanceHandle(), nullptr);
    if (!window) return;
    ::ShowWindow(window, SW_SHOWMAXIMIZED);
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    // The loop serves every window of the program until the quit message.
    MSG msg{};
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::DestroyWindow(window);
}

__attribute__((no_sanitize("vptr"))) CStdNode* CExeView::GetCurrentPageNode() const
{
    CExeDoc* doc = GetDocument();
    if (!m_pView || !doc || !doc->m_pKWDoc) return nullptr;
    return doc->m_pKWDoc->GetPage(GetCurrentPage());
}
