// The document's commands that make a new picture from the current bitmap:
// quarter turns, flips and the bitmap library's effects, with the one-step
// undo.
#include "doc.h"

#include "app_services.h"
#include "enhance_dialog.h"
#include "frame.h"
#include "image_dialogs.h"

#include "res/resource.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "kpi32.h"
#include "win/user.h"

namespace kpv {

namespace {

HWND imageMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

} // namespace

void CKPVDoc::takeNewPicture(short picture)
{
    SetUndoPicture(m_picture, State().pictureKind);
    m_picture = picture;
    State().pictureKind = 1;
    UpdatePictureInfo();
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
}

BOOL CKPVDoc::HasBitmap() const
{
    return m_picture && State().pictureKind == 1;
}

void CKPVDoc::OnUpdateBitmapCommand(CCmdUI* ui)
{
    ui->Enable(HasBitmap());
}

void CKPVDoc::rotateQuarter(int angle)
{
    if (!HasBitmap()) return;
    short turned = 0;
    {
        CWaitCursor wait;
        turned = KBLRotateImage(m_picture, angle, 1, nullptr);
    }
    if (turned <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(turned);
}

void CKPVDoc::OnRotateLeft()
{
    rotateQuarter(-90);
}

void CKPVDoc::OnRotateRight()
{
    rotateQuarter(90);
}

void CKPVDoc::flip(int mode)
{
    if (!HasBitmap()) return;
    short copy = 0;
    {
        CWaitCursor wait;
        copy = KBLCreateImageFrom(m_picture, 0);
        if (copy > 0) KBLFlipImage(copy, mode);
    }
    if (copy <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(copy);
}

void CKPVDoc::OnFlipHorizontal()
{
    flip(1);
}

void CKPVDoc::OnFlipVertical()
{
    flip(2);
}

namespace {

// The effect each command runs: the command ids carry the library's codes.
const struct {
    UINT command;
    int code;
} kEffects[] = {
    {ID_EFFECT_GRAYSCALE, KBL_EFFECT_GRAYSCALE}, {ID_EFFECT_BLACK_WHITE, KBL_EFFECT_BLACK_WHITE},
    {ID_EFFECT_INVERT, KBL_EFFECT_INVERT},       {ID_EFFECT_BRIGHTNESS, KBL_EFFECT_BRIGHTNESS_CONTRAST},
    {ID_EFFECT_RGB, KBL_EFFECT_ADJUST_RGB},      {ID_EFFECT_HSV, KBL_EFFECT_ADJUST_HSV},
    {ID_EFFECT_FOCUS, KBL_EFFECT_FOCUS},         {ID_EFFECT_SOFTEN, KBL_EFFECT_SOFTEN},
    {ID_EFFECT_EMBOSS, KBL_EFFECT_EMBOSS},       {ID_EFFECT_CONTOURS, KBL_EFFECT_CONTOURS},
    {ID_EFFECT_POSTERIZE, KBL_EFFECT_POSTERIZE},
};

} // namespace

int EffectCodeOf(UINT command)
{
    for (const auto& e : kEffects)
        if (e.command == command) return e.code;
    return -1;
}

void CKPVDoc::OnEffect(UINT command)
{
    const int code = EffectCodeOf(command);
    if (!HasBitmap() || code < 0) return;
    HWND main = imageMainWindow();
    if (!main) return;
    ::SendMessageA(main, WM_COMMAND, ID_SELECT_NONE, 0);
    ProgressStartPending(main, IDS_PROGRESS_EFFECT, KBLHeight(m_picture));
    // The main window owns the effect's dialog.
    const short result = KBLBitmapEffect(main, m_picture, code, 0, ProgressStep);
    ProgressEnd();
    const int depth = m_info.bitsPerPixel;
    if (result <= 0) return;
    takeNewPicture(result);
    if (m_info.bitsPerPixel != depth) ShowMessage(MB_OK | MB_ICONINFORMATION, IDS_DEPTH_CHANGED);
}

namespace {

// Steps the plug-in reported so far in this run, and whether the busy
// cursor is up.
int g_plugInDone = 0;
bool g_plugInBusy = false;

// The host's progress: the first report (the filter starts, after its
// dialog) puts up the busy cursor and the status bar's 0 %, with the pending
// start's total; then one step goes out for each step done since the last.
void WINAPI PlugInProgress(void*, int done, int total)
{
    ProgressState& p = Progress();
    if (p.pending && total > 0) {
        p.total = total;
        p.step = ProgressStepFor(total);
        ProgressStep(0, 0, p.total);
    }
    if (!g_plugInBusy) {
        g_plugInBusy = true;
        AfxGetApp()->BeginWaitCursor();
    }
    for (; g_plugInDone < done; ++g_plugInDone) ProgressStep(0, g_plugInDone + 1, p.total);
}

// Escape while the filter runs stops it (the view notes the key).
BOOL WINAPI PlugInCancelled(void* holder)
{
    return static_cast<const CKPVDoc*>(holder)->m_filterStop;
}

} // namespace

void CKPVDoc::OnPlugInFilter(UINT command)
{
    if (!HasBitmap()) return;
    HWND main = imageMainWindow();
    if (!main) return;
    ::SendMessageA(main, WM_COMMAND, ID_SELECT_NONE, 0);
    const int depth = m_info.bitsPerPixel;
    ProgressStartPending(main, IDS_PROGRESS_EFFECT, KBLHeight(m_picture));
    g_plugInDone = 0;
    CMainFrame* frame = TheFrame();
    HKPIHOST host = frame ? frame->PlugInHost() : nullptr;
    HKPIFILTER filter = nullptr;
    {
        CWaitCursor wait;
        KPIOpenFilter(host, command, &filter);
    }
    KPICALLBACKS callbacks{20, this, PlugInProgress, nullptr, PlugInCancelled};
    const RECT area{0, 0, KBLWidth(m_picture), KBLHeight(m_picture)};
    short result = 0;
    // The host filters 24-bit pictures; others go through a 24-bit copy.
    short converted = 0;
    if (KBLbpp(m_picture) != 24) {
        CWaitCursor wait;
        converted = KBLColorConvert(m_picture, 24, 0, 0, 0, 0, nullptr);
    }
    const short source = KBLbpp(m_picture) == 24 ? m_picture : converted;
    m_filterRunning = TRUE;
    m_filterStop = FALSE;
    if (source > 0) KPIRunFilter(filter, main, source, &area, 0, &result, &callbacks);
    m_filterRunning = FALSE;
    if (g_plugInBusy) {
        g_plugInBusy = false;
        AfxGetApp()->EndWaitCursor();
    }
    if (converted > 0) KBLDeleteImage(converted);
    ProgressEnd();
    KPICloseFilter(filter);
    if (result <= 0) return;
    {
        CWaitCursor wait;
        takeNewPicture(result);
    }
    if (m_info.bitsPerPixel != depth) ShowMessage(MB_OK | MB_ICONINFORMATION, IDS_DEPTH_CHANGED);
}

int ResampleModeOf(int method)
{
    return method == 0 ? KBL_RESAMPLE_NEAREST : method == 1 ? KBL_RESAMPLE_BILINEAR : KBL_RESAMPLE_AREA;
}

void CKPVDoc::OnResize()
{
    if (!HasBitmap()) return;
    int method = LoadAppRegInt("Dlgs\\Resize", "Method", 2, 0, 0);
    int proportion = LoadAppRegInt("Dlgs\\Resize", "Proportion", 2, 0, 0);
    int width = m_info.width, height = m_info.height, depth = m_info.bitsPerPixel;
    CResizeDlg dlg(AfxGetMainWnd(), &width, &height, &depth, &method, &proportion);
    if (dlg.DoModal() != IDOK) return;
    SaveAppRegInt("Dlgs\\Resize", "Method", method);
    SaveAppRegInt("Dlgs\\Resize", "Proportion", proportion);
    short resized = 0;
    {
        CWaitCursor wait;
        // The library resamples 1-bit and 24-bit pictures; others go through a 24-bit copy.
        short converted = 0;
        const int bpp = KBLbpp(m_picture);
        if (bpp != 1 && bpp != 24) converted = KBLColorConvert(m_picture, 24, 0, 1, 0, 0, nullptr);
        const short source = converted > 0 ? converted : m_picture;
        resized = KBLNewSizeImageEx(source, width, height, ResampleModeOf(method), nullptr);
        if (converted > 0) KBLDeleteImage(converted);
    }
    if (resized <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(resized);
}

void CKPVDoc::OnRotateFree()
{
    if (!HasBitmap()) return;
    HWND main = imageMainWindow();
    CRotateDlg dlg(AfxGetMainWnd(), &m_rotateAngle, m_picture);
    if (dlg.DoModal() != IDOK || !main) return;
    short turned = 0;
    ProgressStartPending(main, IDS_PROGRESS_ROTATE, KBLHeight(m_picture));
    {
        CWaitCursor wait;
        turned = KBLRotateImage(m_picture, m_rotateAngle, 1, ProgressStep);
    }
    ProgressEnd();
    if (turned <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(turned);
}

void CKPVDoc::OnEnhance()
{
    if (!HasBitmap()) return;
    const bool converted = KBLbpp(m_picture) != 24;
    const short work =
        converted ? KBLColorConvert(m_picture, 24, 0, 0, 0, 0, nullptr) : KBLCreateImageFrom(m_picture, 1);
    if (work <= 0) return;
    CImageEnhanceDlg dlg(AfxGetMainWnd(), work);
    // Without a result (no bridge, or it failed) the picture and the undo slot stay.
    if (dlg.DoModal() == IDOK && dlg.Result() > 0) {
        takeNewPicture(dlg.Result());
        if (converted) ShowMessage(MB_OK | MB_ICONINFORMATION, IDS_DEPTH_CHANGED);
    }
    KBLDeleteImage(work);
}

void CKPVDoc::OnUndoPicture()
{
    if (!m_undoPicture) return;
    HWND main = imageMainWindow();
    if (main) ::SendMessageA(main, WM_COMMAND, ID_SELECT_NONE, 0);
    // Taken out of the slot first: the slot no longer owns it.
    const short back = m_undoPicture;
    const int kind = m_undoKind;
    m_undoPicture = 0;
    m_undoKind = 0;
    replacePicture(back);
    State().pictureKind = short(kind);
    UpdatePictureInfo();
    State().zoom = 100;
    if (main) ::PostMessageA(main, WM_COMMAND, ID_ZOOM_FIT, 0);
    UpdateAllViews(nullptr);
}

void CKPVDoc::OnUpdateUndoPicture(CCmdUI* ui)
{
    ui->Enable(m_undoPicture != 0);
}

} // namespace kpv
