// The drawing application's start-up and shut-down.
#include "exe_app.h"

#include "bitmap_commands.h"
#include "child_frame.h"
#include "exe_doc.h"
#include "exe_view.h"
#include "frame_ids.h"
#include "in_place_frame.h"
#include "main_frame.h"
#include "print_command.h"
#include "registration.h"
#include "start_options.h"

#include "galleries/arrow_files.h"
#include "galleries/clipart_page.h"
#include "galleries/colors_page.h"
#include "galleries/control_styles.h"
#include "galleries/page_classes.h"
#include "galleries/palette_page.h"
#include "galleries/presets.h"
#include "galleries/style_pages.h"
#include "controls/color_ramp.h"
#include "controls/navigator.h"
#include "dialogs/about_dlg.h"
#include "dialogs/color_questions.h"
#include "dialogs/text_styles_dlg.h"
#include "dialogs/page_setup_pages.h"
#include "dialogs/rasterize_dlg.h"
#include "dialogs/select_dlg.h"
#include "dialogs/splash_window.h"
#include "dialogs/tip_of_the_day_dlg.h"
#include "bitmap_commands.h"
#include "dialogs/edit_fill_dlg.h"
#include "dialogs/edit_pen_dlg.h"
#include "dialogs/edit_shadow_dlg.h"
#include "dialogs/fractal_fill_dlg.h"
#include "dialogs/scan_image_dlg.h"
#include "dialogs/select_color_dlg.h"
#include "dialogs/small_dialogs.h"
#include "controls/unit_edit.h"
#include "shell/app_lists.h"

#include "kmf/guids.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/exchange/apply_color.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "ktools/tool_events.h"
#include "kvl32c.h"
#include "mfc/olefactory.h"
#include "win/bus.h"
#include "win/htmlhelp.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/user.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Binds the tools library to the program so that it loads with it.
KV_EXTERN_C void KCToolsLinkFunction();

namespace {

CExeApp* g_app = nullptr;

// {FA176571-AB7E-11CF-B92E-00608CC1C249}
const CLSID kDocumentClass = {0xFA176571, 0xAB7E, 0x11CF, {0xB9, 0x2E, 0x00, 0x60, 0x8C, 0xC1, 0xC2, 0x49}};
constexpr UINT kContainerResource = 1862;
constexpr UINT kEmbeddingResource = 1863;
constexpr UINT kInPlaceServerResource = 1864;

void coreNotify(LONG_PTR, IUnknown* sender, int code, void* data)
{
    if (g_app) g_app->OnCoreNotify(sender, code, data);
}

CString appText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

BOOL arrowsFolder(char* buffer, UINT size)
{
    return g_app && g_app->GetUserDataPath(USERDATA_ARROWS, buffer, size);
}

BOOL selectColor(CWnd* parent, COLORREF* colour)
{
    CSelectColorDlg dlg(parent);
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return FALSE;
    *colour = *dlg.GetColor();
    return TRUE;
}

BOOL transparencyLevel(CWnd* parent, int* level)
{
    CTransparencyLevelDlg dlg(*level, parent);
    if (dlg.DoModal() != IDOK) return FALSE;
    *level = dlg.m_nLevel;
    return TRUE;
}

BOOL editFill(CWnd* parent, CFillValue* value, BOOL fillMode)
{
    CEditFillDlg dlg(parent, value, fillMode);
    return dlg.DoModal() == IDOK;
}

BOOL editShadow(CWnd* parent, CShadowValue* value)
{
    CEditShadowDlg dlg(parent, value);
    return dlg.DoModal() == IDOK;
}

BOOL editPen(CWnd* parent, CLineValue* value, int* lineType, int* startArrow, int* endArrow)
{
    CEditPenDlg dlg(parent, value);
    if (dlg.DoModal() != IDOK) return FALSE;
    if (lineType) *lineType = dlg.m_nLineTypeIndex;
    if (startArrow) *startArrow = dlg.m_nStartArrowIndex;
    if (endArrow) *endArrow = dlg.m_nEndArrowIndex;
    return TRUE;
}

short fractalTexture(CWnd* parent, CFillValue* value)
{
    CFractalFillDlg dlg(parent, value);
    if (dlg.DoModal() != IDOK) return 0;
    const short texture = dlg.m_hTexture;
    // The page owns it now: the dialog no longer deletes it.
    dlg.m_hTexture = 0;
    return texture;
}

CKWDoc* activeDrawing()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return nullptr;
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(document);
    document->Release();
    return drawing;
}

void InstallGalleryPages()
{
    RegisterStylePageClasses();
    RegisterColorsPageClass();
    RegisterPresetPageClass();
    RegisterClipartPageClass();
    SetPresetsFolderSource([]() -> std::string {
        char folder[1024] = {};
        return g_app && g_app->GetUserDataPath(USERDATA_PRESETS, folder, sizeof folder) ? std::string(folder)
                                                                                        : std::string();
    });
    // After the user data folder moved: the arrows and the presets of the new one.
    static const UserDataReloaders reloaders{sizeof(UserDataReloaders),
                                             [] {
                                                 if (auto* pen = dynamic_cast<CPenStylePage*>(GetGalleryWindow(1));
                                                     pen && pen->m_hWnd) {
                                                     pen->ReloadArrows();
                                                 } else {
                                                     FreeArrows();
                                                     LoadArrows();
                                                 }
                                             },
                                             [] {
                                                 if (CPresetsGalleryView* view = PresetsView()) view->ReloadPresets();
                                             }};
    SetUserDataReloaders(&reloaders);
    GalleryPageDialogs dialogs;
    dialogs.selectColor = &selectColor;
    dialogs.transparencyLevel = &transparencyLevel;
    dialogs.editFill = &editFill;
    dialogs.editShadow = &editShadow;
    dialogs.editPen = &editPen;
    dialogs.fractal = &fractalTexture;
    SetGalleryPageDialogs(&dialogs);
    ColorsPageServices colours;
    colours.applyColor = [](const COLORREF* colour, BOOL left) {
        if (g_app) g_app->ApplyColor(colour, left);
    };
    colours.setActivePalette = [](int n) {
        if (g_app) g_app->SetActivePalette(n);
    };
    colours.showColorMixer = &ShowColorMixer;
    SetColorsPageServices(&colours);
    ColorGridServices grid;
    grid.activeDocument = &activeDrawing;
    // Entries a grid changed show on the palette bar too.
    grid.paletteChanged = [] {
        if (CMainFrame* frame = TheMainFrame()) frame->PaletteBar()->Invalidate(FALSE);
    };
    SetColorGridServices(&grid);
}

} // namespace

CExeApp* TheExeApp()
{
    return g_app;
}

std::string ProgramPath()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string("kdraw");
}

BEGIN_MESSAGE_MAP(CExeApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnNewDrawing)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(20071, OnFileNewFromTemplate)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
// The framework's Print Setup: the printer later prints and print dialogs start from.
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CExeApp::CExeApp() : CWinApp(nullptr)
{
    g_app = this;
    // The start-up runs at the highest priority until the main frame exists.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    KCToolsLinkFunction();
}

CExeApp::~CExeApp()
{
    // The framework's list of templates does not own them.
    delete m_pDocTemplate;
    m_pDocTemplate = nullptr;
    if (g_app == this) g_app = nullptr;
}

void CExeApp::OnFileOpen()
{
    constexpr UINT kOpenTitle = 2088, kOpenFilter = 2030;
    CString title, filter;
    title.LoadString(kOpenTitle);
    filter.LoadString(kOpenFilter);
    filter += "|";
    char name[260] = {};
    CWnd* main = AfxGetMainWnd();
    if (FileDlgDoOpenDialog(0x40, "OpenSaveDlgs\\FileOpenSave", main ? main->m_hWnd : nullptr, title, filter, name,
                            nullptr) != 1 ||
        !name[0])
        return;
    OpenDocumentFile(name);
}

void CExeApp::OnNewDrawing()
{
    OnFileNew();
    ++m_newDocumentCounter;
}

void CExeApp::OnFileNewFromTemplate()
{
    constexpr UINT kOpenTitle = 2088, kOpenFilter = 2030;
    CString filter;
    filter.LoadString(kOpenFilter);
    filter += "|";
    char name[260] = {};
    CWnd* main = AfxGetMainWnd();
    // The title goes as its string number: the dialog loads it.
    if (FileDlgDoOpenDialog(0x40, "OpenSaveDlgs\\FileOpenTemplate", main ? main->m_hWnd : nullptr,
                            reinterpret_cast<const char*>(uintptr_t(kOpenTitle)), filter, name, nullptr) != 1 ||
        !name[0])
        return;
    NewFromTemplate(name);
}

CDocument* CExeApp::NewFromTemplate(const char* templatePath)
{
    const size_t before = m_pDocTemplate ? m_pDocTemplate->GetDocuments().size() : 0;
    CDocument* doc = OpenDocumentFile(templatePath);
    // A template open as a drawing of its own is only brought forward.
    if (!doc || !m_pDocTemplate || m_pDocTemplate->GetDocuments().size() == before) return nullptr;
    // An untitled copy: its first Save asks for a name, so the template is
    // never written over.
    doc->m_strPathName = "";
    CString title;
    title.LoadString(1957);
    CString number;
    number.Format("%i", m_newDocumentCounter++);
    doc->SetTitle(title + number);
    doc->SetModifiedFlag(TRUE);
    return doc;
}

std::vector<std::string> CExeApp::Arguments() const
{
    std::vector<std::string> args;
    for (const CString& a : m_args) args.push_back(a.str());
    return args;
}

BOOL CExeApp::GetUserDataPath(int kind, char* buffer, UINT size) const
{
    return UserDataGetPath(m_prefs, kind, buffer, size);
}

void CExeApp::registerSettingsGroup()
{
    IMorUIManager* ui = KmfGetGlobalUIManager(TRUE);
    if (!ui) return;
    int row = -1;
    // The manager keeps the item states; every item has the one handler.
    if (SUCCEEDED(ui->AddGroup(GUID_AppSettingsGroup, kToolOptionItems, nullptr, 1, &row)) && row >= 0)
        for (int item = 0; item < kToolOptionItems; ++item) ui->SetItemHandler(row, item, &m_toolOptions);
    ui->Release();
}

void CExeApp::removeSettingsGroup()
{
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    if (!ui) return;
    int row = -1;
    if (SUCCEEDED(ui->FindGroup(GUID_AppSettingsGroup, &row)) && row >= 0) ui->RemoveGroup(row);
    ui->Release();
}

int CExeApp::SettingsGroupRow() const
{
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    if (!ui) return -1;
    int row = -1;
    if (FAILED(ui->FindGroup(GUID_AppSettingsGroup, &row))) row = -1;
    ui->Release();
    return row;
}

BOOL CExeApp::Register(const std::string& program)
{
    const kdraw::DocumentType type = kdraw::ParseDocumentType(appText(kdraw::kDocumentResource).str());
    const kdraw::RegistrationSwitch sw = kdraw::FindRegistrationSwitch(Arguments());
    if (sw == kdraw::RegistrationSwitch::unregisterServer) {
        kdraw::RemoveRegistrationRows(type);
        kdraw::RemoveDesktopDefault();
        m_startStatus = 0;
        return FALSE;
    }
    // The rows are refreshed at every start, as the file type's open command
    // follows the program; the desktop's default program changes only when
    // the user asks for the registration.
    kdraw::WriteRegistrationRows(type, program);
    if (sw == kdraw::RegistrationSwitch::registerServer) {
        kdraw::SetDesktopDefault();
        m_startStatus = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL CExeApp::InitInstance()
{
    m_startStatus = 1;
    DWORD messageId = 0;
    const int started = KmfInit(1, nullptr, &messageId);
    HINSTANCE resources = KmfGetResourceInstExt();
    // The core's language loader reports a missing resource library itself.
    if (!resources) return FALSE;
    AfxSetResourceHandle(resources);
    m_vectorsStarted = KVLInitLibraries() != 0;
    if (started < 0) {
        if (messageId) AfxMessageBox(messageId, MB_ICONERROR);
        return FALSE;
    }
    m_coreStarted = TRUE;
    if (IMorNotificationService* service = CoreNotificationService()) {
        service->AddCallback(&coreNotify, 0, &m_notifyNode);
        service->Release();
    }
    registerSettingsGroup();
    if (!AfxOleInit()) {
        AfxMessageBox(kdraw::kMsgOleFailed, MB_ICONERROR);
        return FALSE;
    }
    // Objects of the suite's other programs come from their own processes
    // over the session bus.
    KvBusInstallLocalServers();
    const int freeMB = KmfGetSystemDiskFreeSpaceInMB();
    if (freeMB < 3) {
        AfxMessageBox(kdraw::kMsgDiskTooFull, MB_ICONERROR);
        return FALSE;
    }
    if (freeMB < 8 && AfxMessageBox(kdraw::kMsgDiskLow, MB_YESNO | MB_ICONWARNING) != IDYES) return FALSE;

    m_title = appText(kdraw::kAppTitle);
    if (m_title.IsEmpty()) m_title = "Kavren Draw 4";
    m_pszAppName = m_title;
    SetRegistryKey("KAVREN");

    m_prefs.Load();
    LoadUserDataPath(m_prefs);
    LoadPenStyles();
    LoadDocumentFormats();
    // The user's arrows are pen style files of the galleries.
    static const ArrowFileServices arrowFiles{sizeof(ArrowFileServices), &arrowsFolder, &ReadPenArrowFile,
                                              &WritePenArrowFile};
    SetArrowFileServices(&arrowFiles);
    // The controls drop and drag styles through the galleries.
    SetControlStyleServices(GalleryControlStyleServices());
    // The navigator follows the active drawing view.
    static const NavigatorServices navigator{[]() -> IMorView* {
        CMainFrame* frame = TheMainFrame();
        auto* view = frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
        return view ? view->CoreView() : nullptr;
    }};
    SetNavigatorServices(&navigator);
    // Clip art goes into the view the navigator follows.
    SetClipartViewSource(navigator.activeDrawingView);
    // The colour-stop ramps ask for their colours through the colour dialogs.
    SetRampColorQuestion(&AskFillColor);
    // The text styles dialog describes styles as the text tool does.
    SetTextStyleDescriber(&DescribeTextStyle);
    // The palette bar applies colours, switches palettes and opens the colour
    // mixer through the application.
    static const PaletteBarServices paletteBar{[](const COLORREF* colour, BOOL left) {
                                                   if (CExeApp* app = TheExeApp()) app->ApplyColor(colour, left);
                                               },
                                               [](int n) {
                                                   if (CExeApp* app = TheExeApp()) app->SetActivePalette(n);
                                               },
                                               nullptr, &ShowColorMixer};
    SetPaletteBarServices(&paletteBar);
    // The mixer's palette part announces what it changes as the chosen palette.
    SetMixerPalettePartMaker(&MakePalettePage);
    SetMixerPaletteRefresh([](int n) {
        if (CExeApp* app = TheExeApp()) app->SetActivePalette(n);
    });
    // Select by type acts on the active drawing and the page its view shows.
    SetSelectDlgTarget([](IUnknown** document, int* page) -> BOOL {
        CMainFrame* frame = TheMainFrame();
        auto* view = frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
        auto* doc = frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
        if (!view || !doc || !doc->CoreDocument()) return FALSE;
        *document = doc->CoreDocument();
        (*document)->AddRef();
        *page = view->GetCurrentPage();
        return TRUE;
    });
    kdraw::SetRasterizeDialog([](CWnd*, kdraw::RasterizeSettings* out) -> INT_PTR {
        CRasterizeDlg dialog(nullptr);
        if (dialog.DoModal() != IDOK) return IDCANCEL;
        out->depth = dialog.m_nDepth;
        out->resolution = dialog.m_nResolution;
        out->userResolution = dialog.m_nUserDpi;
        out->separation = dialog.m_nSeparation;
        out->keepOriginals = dialog.m_bKeepObjects != 0;
        out->separations = dialog.m_bUseSeparation != 0;
        out->quality = dialog.m_nQuality;
        out->dithering = dialog.m_nDithering;
        out->palette = dialog.m_nPalette;
        out->grey = dialog.m_bGreyScale != 0;
        out->background = dialog.m_nBackground;
        return IDOK;
    });
    // Select Color registers itself while open and picks palettes through the
    // application, so that every palette view follows.
    static const SelectColorServices selectColor{[](CSelectColorDlg* popup) {
                                                     if (CExeApp* app = TheExeApp()) app->m_pColorPopup = popup;
                                                 },
                                                 [](int palette) {
                                                     if (CExeApp* app = TheExeApp()) app->SetActivePalette(palette);
                                                 },
                                                 &ShowColorMixer};
    SetSelectColorServices(&selectColor);
    // Scan Image asks for the source and the scanner's own dialog first.
    kdraw::SetScanImageDialog([](CWnd* parent, CTwainSession* session, int* showUI) {
        CScanImageDlg dlg(parent, session, showUI);
        return dlg.DoModal();
    });
    // Print and Print Direct run the program's print dialog and its pages.
    kdraw::InstallProgramPrintDialog();
    // The gallery pages: the style pages, the Colors page, the dialogs they open.
    InstallGalleryPages();
    LoadArrows();

    CCommandLineInfo cmd;
    ParseCommandLine(cmd);
    // A plain start (no file, print or DDE request) shows the splash window.
    const bool startNew = cmd.m_nShellCommand == CCommandLineInfo::FileNew;
    CSplashWindow::EnableSplash(startNew && !cmd.m_bRunEmbedded && !cmd.m_bRunAutomated);
    // No client of an embedded object or of automation can reach this
    // program here: nothing is built for it.
    if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated || kdraw::IsClientStart(Arguments())) {
        std::fprintf(stderr, "%s\n", kdraw::kNoClientsText);
        m_startStatus = kdraw::kNoClientsStatus;
        return FALSE;
    }

    m_clipboardFormats[0] = ::RegisterClipboardFormatA("KavrenMetafile");
    m_clipboardFormats[1] = ::RegisterClipboardFormatA("Embedded Object");
    m_clipboardFormats[2] = ::RegisterClipboardFormatA("Object Descriptor");
    LoadStdProfileSettings(5);
    kdraw::StartRedrawQuality();

    m_pDocTemplate = new CExeDocTemplate(kdraw::kDocumentResource, RUNTIME_CLASS(CExeDoc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CExeView));
    m_pDocTemplate->SetContainerInfo(kContainerResource);
    m_pDocTemplate->SetServerInfo(kEmbeddingResource, kInPlaceServerResource, RUNTIME_CLASS(CInPlaceFrame));
    AddDocTemplate(m_pDocTemplate);
    m_server.ConnectTemplate(kDocumentClass, m_pDocTemplate, FALSE);
    COleObjectFactory::RegisterAll();

    // Registration before the frame: a registration run shows no window.
    if (!Register(ProgramPath())) {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        return FALSE;
    }

    // The bars make their pages of these classes when the frame builds them;
    // the pages reach the program through the host from then on.
    RegisterLayoutGalleryPages();
    InstallDrawGalleryHost(TRUE);
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(kdraw::kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    // A file argument that cannot be opened ends the start.
    if (!ProcessShellCommand(cmd)) {
        // The frame goes with the start that ends (destroying it deletes it).
        m_pMainWnd = nullptr;
        frame->DestroyWindow();
        return FALSE;
    }
    LoadRegWnd("Windows", "Main", frame->m_hWnd, 0);
    if (!frame->IsWindowVisible()) frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    ::HtmlHelpA(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&m_helpCookie));
    m_startStatus = 0;
    if (startNew) showStartupTip();
    return TRUE;
}

int CExeApp::ExitInstance()
{
    FreeArrows();
    m_prefs.Save();
    if (m_coreStarted) removeSettingsGroup();
    if (m_notifyNode)
        if (IMorNotificationService* service = CoreNotificationService()) {
            service->RemoveCallback(m_notifyNode);
            service->Release();
        }
    m_notifyNode = nullptr;
    UnitEditList().ReleaseUnits();
    if (m_coreStarted) KmfDone(2);
    m_coreStarted = FALSE;
    if (m_vectorsStarted) KVLFreeLibraries();
    m_vectorsStarted = FALSE;
    if (m_helpCookie) ::HtmlHelpA(nullptr, nullptr, HH_UNINITIALIZE, m_helpCookie);
    m_helpCookie = 0;
    return CWinApp::ExitInstance();
}

BOOL CExeApp::OnIdle(LONG lCount)
{
    if (lCount <= 0) KmfProcessIncomingCalls();
    return CWinApp::OnIdle(lCount);
}

BOOL CExeApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
        if (CView* view = frame ? frame->TrackedView() : nullptr) view->SetFocus();
    }
    // The press that hides the splash window reaches nothing beneath it.
    if (CSplashWindow::HandleAppMessage(pMsg)) return TRUE;
    return CWinApp::PreTranslateMessage(pMsg);
}

void CExeApp::showStartupTip()
{
    if (!m_pMainWnd || ::GetForegroundWindow() != m_pMainWnd->m_hWnd) return;
    CCommandLineInfo cmd;
    ParseCommandLine(cmd);
    if (!cmd.m_bShowSplash) return;
    CTipOfTheDayDlg tip(nullptr);
    if (tip.m_bStartup) tip.DoModal();
}

namespace {

// What a tool's question for the current style of a kind carries.
struct StyleQuery {
    DWORD size;
    DWORD version;
    void* source;
    void* parameter;
    int kind; // 10 fill, 11 transparency, 12 pen, 13 shadow, 16 text
    int result;
};

// {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
const GUID kAppDocumentGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

// The text style the Text bar shows, entered into the active drawing's
// style table: its identifier, or -1.
LONG currentTextStyle()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CFontCombo* fonts = frame ? frame->FontCombo() : nullptr;
    CBarComboBox* sizes = frame ? frame->FontSizeCombo() : nullptr;
    if (!fonts || !fonts->m_hWnd || !sizes || !sizes->m_hWnd) return -1;
    const int selected = fonts->GetCurSel();
    if (selected < 0) return -1;
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document) return -1;
    LONG id = -1;
    IMorStyleTable* table = nullptr;
    IMorFontService* service = nullptr;
    if (SUCCEEDED(document->GetStyleTable(&table)) && table &&
        SUCCEEDED(
            KmfGetStockClassObjectQuery(CLSID_CFontService, IID_IMorFontService, reinterpret_cast<void**>(&service))) &&
        service) {
        CString text;
        sizes->GetWindowText(text);
        IMorStyle* style = nullptr;
        if (FAILED(service->CreateFontStyle(int(fonts->GetItemData(selected)), table, nullptr, 0,
                                            float(std::atof(text)), KmfGetUserDefaultCharSet(), -1, &id, &style)))
            id = -1;
        if (style) style->Release();
    }
    if (service) service->Release();
    if (table) table->Release();
    document->Release();
    return id;
}

} // namespace

CString DescribeTextStyle(IMorFontStyle* style)
{
    CString text;
    if (!style) return text;
    const LONG named = style->GetParentStyle();
    const char* face = style->GetFaceName();
    if (named == -1) {
        CString size, bold, italic;
        size.Format("%3.1f", double(style->GetSize()));
        text = CString(face ? face : "") + ", " + size + " pt, ";
        const DWORD flags = style->GetFlags();
        if ((flags & 1) && bold.LoadString(2377)) text += bold + ", ";
        if ((flags & 2) && italic.LoadString(2378)) text += italic + ", ";
        return text;
    }
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document) return text;
    IMorStyleTable* table = nullptr;
    if (SUCCEEDED(document->GetStyleTable(&table)) && table) {
        IMorStyle* entry = nullptr;
        const char* name = nullptr;
        if (SUCCEEDED(table->GetStyle(named, reinterpret_cast<void**>(&entry), IID_IMorStyle)) && entry &&
            SUCCEEDED(entry->GetName(&name)) && name) {
            text = CString(name) + " + ";
            // The font differs from the named style's.
            if (style->GetFlags() & 0x4000000) text += face ? face : "";
        }
        if (entry) entry->Release();
        table->Release();
    }
    document->Release();
    return text;
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) static void activatePalette(CKWDoc* drawing, int n)
{
    drawing->SetActivePalette(n);
}

void CExeApp::SetActivePalette(int n)
{
    // The Colors page, an open Select Color popup and the palette bar show
    // it; the mixer's own part shows it already.
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    if (CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(document)) {
        activatePalette(drawing, n);
        if (auto* colors = dynamic_cast<CColorsPage*>(GetGalleryWindow(4)); colors && colors->Grid().m_hWnd)
            colors->Grid().SetPalette(n);
    }
    document->Release();
    if (m_pColorPopup && m_pColorPopup->m_Grid.m_hWnd) m_pColorPopup->m_Grid.SetPalette(n);
    if (CMainFrame* frame = TheMainFrame()) frame->PaletteBar()->SetPalette(n);
}

void CExeApp::ApplyColor(const COLORREF* colour, BOOL leftButton)
{
    const bool pen = (leftButton != FALSE) != (m_prefs.m_bAlternativeColorSelection != FALSE);
    // The Fill or Pen page, and through it the Colors page's sample, show the new default.
    ShowAppliedColor(colour, pen ? TRUE : FALSE);
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document) return;
    CString name;
    name.LoadString(pen ? 2219 : 2217);
    std::string undoName = name.str();
    KmfUndoStartTracking(document, undoName.data());
    // The active tool may take the colour (a text being typed, a table's cells).
    HRESULT taken = S_FALSE;
    IMorUIManager* ui = nullptr;
    if (SUCCEEDED(document->GetUIManager(&ui)) && ui) {
        int row = -1;
        if (SUCCEEDED(ui->FindGroup(kAppDocumentGroup, &row)) && row >= 0) taken = ui->InvokeItem(row, pen ? 118 : 119);
        ui->Release();
    }
    if (taken != S_OK) {
        const tagCOLORDATALITE record{0, colour ? DWORD(*colour) : 0, nullptr};
        KmfApplyColor(document, colour ? &record : nullptr, pen ? 1 : 2);
    }
    KmfUndoStopTracking(document);
    document->Release();
}

void CExeApp::OnCoreNotify(IUnknown* sender, int code, void* data)
{
    if (code == 432) {
        // The text style is the Text bar's; the fill, transparency, pen and
        // shadow are the style pages' of the galleries.
        auto* query = static_cast<StyleQuery*>(data);
        if (!query) return;
        query->result = -1;
        if (query->kind == 16) {
            query->result = int(currentTextStyle());
            return;
        }
        const GalleryStyleQuery route{query->kind, query->source, query->parameter, &query->result};
        RouteGalleryNotification(code, sender, &route);
        return;
    }
    if ((code == 400 || code == 410) && sender) {
        // The length fields follow the active document's page and unit.
        IMorDocument* document = nullptr;
        if (SUCCEEDED(sender->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) && document) {
            if (code == 410) UnitEditList().UpdateRanges(document);
            UnitEditList().SetUnitCollection(document);
            document->Release();
        }
    }
    switch (code) {
    case 410:
        RouteGalleryNotification(code, sender, nullptr);
        if (CMainFrame* frame = TheMainFrame()) frame->PaletteBar()->ShowActivePalette();
        return;
    case 411:
        RouteGalleryNotification(code, sender, nullptr);
        if (CMainFrame* frame = TheMainFrame(); frame && KmfOpenDocumentCount() == 1) frame->PaletteBar()->Clear();
        return;
    case 431: RouteGalleryNotification(code, sender, nullptr); return;
    case 443: {
        // Help asked by the core: {size, reserved, context, command}.
        if (!data) return;
        const auto* record = static_cast<const DWORD*>(data);
        WinHelp(record[2], UINT(record[3]));
        return;
    }
    case 400:
    case 420:
    case 433:
    case 435:
    case 436:
    case 441: break;
    default: return;
    }
    if (!m_pDocTemplate || !sender) return;
    for (CDocument* d : std::vector<CDocument*>(m_pDocTemplate->GetDocuments()))
        if (auto* doc = dynamic_cast<CExeDoc*>(d);
            doc && doc->CoreDocument() && KmfCompareCOMObject(doc->CoreDocument(), sender)) {
            doc->ForwardCoreNotification(sender, code, data);
            return;
        }
}

void CExeApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainWnd);
    dialog.DoModal();
}
