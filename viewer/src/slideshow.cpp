// The slide show: pictures one after the other over the screen, each for a
// fixed time or until a key; the next picture is loaded while the current
// one is on the screen, so the change only swaps handles.
#include "doc.h"

#include "app.h"
#include "app_services.h"
#include "app_testing.h"
#include "libraries.h"
#include "media.h"
#include "thumbcache/orientation.h"
#include "res/resource.h"
#include "view.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "win/user.h"

#include <chrono>

namespace kpv {

namespace {

// A monotonic clock: setting the system time neither hurries nor delays a slide.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Replaces the steady clock while it is not null. Deadlines are stored as absolute values of
// now(), so those set under one clock mean nothing under another.
SlideClock g_clock = nullptr;

double now()
{
    return g_clock ? g_clock() : steadySeconds();
}

HWND mainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// Kind 2 belongs to the vector library and every other kind to the bitmap library, so the kind
// must be the one stored with this handle. Zeroing the handle keeps it from being deleted twice.
void deleteOfKind(short& picture, int kind)
{
    if (!picture) return;
    if (kind == 2)
        Vectors().DeleteImage(picture);
    else
        KBLDeleteImage(picture);
    picture = 0;
}

// A placeholder bitmap of the resource library as a picture of the bitmap library.
short placeholder(UINT id)
{
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (!bitmap) return 0;
    const short picture = KBLCreateImageFromBitmap(bitmap);
    ::DeleteObject(bitmap);
    // Turns negative results into 0, so callers need only test for nonzero.
    return picture > 0 ? picture : 0;
}

} // namespace

void SetSlideClock(SlideClock clock)
{
    g_clock = clock;
}

double CKPVDoc::slideDelay() const
{
    // In seconds: 0 hours, 1 minute and 30 seconds give 90.
    return m_slides.delayHours * 3600.0 + m_slides.delayMinutes * 60.0 + m_slides.delaySeconds;
}

void CKPVDoc::dropPreparedSlide()
{
    // A handle that is also the shown picture is only forgotten here, not deleted, because
    // m_picture still owns it.
    if (m_prepared && m_prepared != m_picture) deleteOfKind(m_prepared, m_preparedKind);
    m_prepared = 0;
    m_preparedKind = 0;
}

// Tries the name as media, then as a bitmap, then as a drawing, and falls back to a placeholder.
// The caller receives ownership of the picture and must free it by the returned kind. A media name
// is also left in m_mediaFile, so callers clear that first and play it once the placeholder is on
// the screen.
void CKPVDoc::loadSlide(const std::string& name, short* picture, int* kind)
{
    *picture = 0;
    *kind = 0;
    if (name.empty()) return;
    if (Media().GetFormatFile(name.c_str()) != 0) {
        m_mediaFile = name;
        *picture = placeholder(IDB_SLIDE_MEDIA);
        *kind = *picture ? 1 : 0;
        return;
    }
    if (short bitmap = KBLLoadImage(mainWindow(), name.c_str(), nullptr); bitmap > 0) {
        if (const short upright = kphoto::MakeUpright(bitmap, kphoto::StepsFor(kphoto::ReadOrientation(name))))
            bitmap = upright;
        *picture = bitmap;
        *kind = 1;
    } else if (const short drawing = Vectors().LoadImage(name.c_str()); drawing > 0) {
        *picture = drawing;
        *kind = 2;
    }
    if (!*picture && name.size() > 1) {
        *picture = placeholder(IDB_SLIDE_UNREADABLE);
        *kind = *picture ? 1 : 0;
        m_mediaFile.clear();
    }
}

void CKPVDoc::OnSlideShowStart()
{
    ViewerState& state = State();
    state.background = RGB(0, 0, 0);
    state.zoom = 0;
    ShowWindowWholeClient();
    SlideShowState& s = m_slides;
    // In folder mode nothing is loaded here; the broadcast is posted and the document's own list
    // stays untouched.
    if (s.folderMode) {
        BroadcastSlideShowFolder();
        return;
    }
    s.nextName = 0;
    s.shown = 0;
    s.count = int(s.pictures.size());
    if (HWND main = mainWindow()) ::SendMessageA(main, WM_COMMAND, ID_FILE_NEW, 0);
    // A deadline five seconds in the past makes the first SlideShowTick change the picture without
    // waiting.
    m_nextChange = now() - 5;
    BeginWaitCursor();
    m_mediaFile.clear();
    dropPreparedSlide();
    if (s.nextName < s.pictures.size()) loadSlide(s.pictures[s.nextName], &m_prepared, &m_preparedKind);
    EndWaitCursor();
    closeMediaWindow();
    s.running = TRUE;
    prepareFitted();
}

void CKPVDoc::SlideShowTick()
{
    SlideShowState& s = m_slides;
    if (!s.running || !(m_nextChange < now())) return;
    s.shownInCycle = TRUE;
    // The old picture must go while pictureKind still describes it; the lines below overwrite the
    // kind with the new picture's.
    deleteOfKind(m_picture, State().pictureKind);
    m_picture = m_prepared;
    State().pictureKind = short(m_preparedKind);
    s.slideName = m_picture && s.nextName < s.pictures.size() ? s.pictures[s.nextName] : std::string();
    // The handle has moved to m_picture. Left here too, it would have two owners.
    m_prepared = 0;
    m_preparedKind = 0;
    ++s.shown;
    UpdatePictureInfo();
    UpdateViewWindows();
    if (CKPVView* view = TheView()) view->ShowNow();
    if (m_mediaFile.size() > 1) PlayMediaFile();
    m_nextChange = now() + slideDelay();
    // With two pictures, ticks one and two show them and the third finds shown at 3, above the
    // count of 2, and ends the show. The last picture thus gets its full time before the end.
    if (s.shown > s.count) {
        m_nextChange += 59;
        StopSlideShow(TRUE);
        return;
    }
    if (s.nextName < s.pictures.size()) ++s.nextName;
    m_mediaFile.clear();
    if (s.nextName < s.pictures.size()) loadSlide(s.pictures[s.nextName], &m_prepared, &m_preparedKind);
    prepareFitted();
    // A missing next picture makes the change due at once, except on the last picture, where
    // nothing is left to prepare and the normal delay must hold.
    if (!m_prepared && s.shown != s.count) m_nextChange = now() - 5;
}

void CKPVDoc::prepareFitted()
{
    // Only bitmaps, kind 1, are fitted ahead of time; drawings are left out.
    if (m_prepared && m_preparedKind == 1)
        if (CKPVView* view = TheView()) view->PrepareFitted(m_prepared);
}

double CKPVDoc::SecondsToChange() const
{
    return m_nextChange - now();
}

void CKPVDoc::KeepSlideFor(int seconds)
{
    m_nextChange = now() + seconds;
}

void CKPVDoc::OnSlideNext()
{
    // Only makes the change due; the next SlideShowTick carries it out.
    m_nextChange = now() - 5;
}

void CKPVDoc::OnSlidePrevious()
{
    SlideShowState& s = m_slides;
    m_nextChange = now() + slideDelay();
    // The name on the screen is the one before the prepared one.
    if (s.shown <= 1 || s.nextName < 2) {
        ::MessageBeep(MB_OK);
        return;
    }
    dropPreparedSlide();
    // The shown picture becomes the prepared one, so going forward again needs no loading. With A,
    // B, C and B on the screen, nextName is 2: index becomes 0, A is loaded, B waits as prepared,
    // and nextName ends at 1.
    m_prepared = m_picture;
    m_preparedKind = State().pictureKind;
    // Cleared before the windows are updated, so the handle has one owner while the earlier
    // picture loads.
    m_picture = 0;
    State().pictureKind = 0;
    const size_t index = s.nextName - 2;
    s.slideName = s.pictures[index];
    --s.shown;
    UpdateViewWindows();
    BeginWaitCursor();
    m_mediaFile.clear();
    int kind = 0;
    loadSlide(s.pictures[index], &m_picture, &kind);
    State().pictureKind = short(kind);
    EndWaitCursor();
    s.slideName = m_picture ? s.pictures[index] : std::string();
    UpdatePictureInfo();
    UpdateViewWindows();
    if (m_mediaFile.size() > 1) PlayMediaFile();
    m_nextChange = now() + slideDelay();
    if (s.shown > s.count) {
        m_nextChange += 59;
        StopSlideShow(TRUE);
        return;
    }
    s.nextName = index + 1;
    if (!m_prepared && s.shown != s.count) m_nextChange = now() - 5;
}

void CKPVDoc::OnUpdateSlideStep(CCmdUI* ui)
{
    ui->Enable(m_slides.running);
}

void CKPVDoc::StopSlideShow(BOOL endReached)
{
    SlideShowState& s = m_slides;
    // Comes first, so a tick that arrives while the commands below run does nothing.
    s.running = FALSE;
    dropPreparedSlide();
    if (HWND main = mainWindow()) ::SendMessageA(main, WM_COMMAND, ID_FILE_NEW, 0);
    UpdateViewWindows();
    if (endReached) {
        if (s.hasFolderList) {
            BroadcastSlideShowFolder();
            return;
        }
        if (s.repeat) {
            OnSlideShowStart();
            return;
        }
    }
    closeMediaWindow();
    // Posted, so the caller finishes its work before the exit command is handled. This point is
    // reached when the show is stopped early, or at its end with neither a folder list nor
    // repetition.
    if (HWND main = mainWindow()) ::PostMessageA(main, WM_COMMAND, ID_APP_EXIT, 0);
}

void CKPVDoc::closeMediaWindow()
{
    if (!m_mediaWindow) return;
    Media().Stop(m_mediaWindow);
    Media().Close(m_mediaWindow);
    // A null handle makes PlayMediaFile create a new window for the next media file.
    m_mediaWindow = nullptr;
}

void CKPVDoc::PlayMediaFile()
{
    // Takes the name and clears the member at once, so each request is played a single time even
    // if the window cannot be made.
    const std::string file = m_mediaFile;
    m_mediaFile.clear();
    bool created = false;
    if (!m_mediaWindow) {
        BOOL libraryMissing = FALSE;
        // An overlapped playback window with caption, system menu, sizing
        // border, both boxes, no open command, no error dialog, show mode and name.
        m_mediaWindow =
            Media().CreatePlaybackWindow(mainWindow(), AfxGetInstanceHandle(), 0x00CFC050u, &libraryMissing);
        if (!m_mediaWindow) {
            ShowMessage(MB_OK | MB_ICONWARNING, libraryMissing ? IDS_NO_PLAYBACK_LIBRARY : IDS_NO_PLAYBACK_FUNCTION);
            return;
        }
        created = true;
    }
    Media().Stop(m_mediaWindow);
    // Only a new window is moved to the screen's corner, keeping its size; one reused for a later
    // slide stays where the user put it.
    if (created) {
        RECT r{};
        ::GetWindowRect(m_mediaWindow, &r);
        ::MoveWindow(m_mediaWindow, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (!::IsWindowVisible(m_mediaWindow)) ::ShowWindow(m_mediaWindow, SW_SHOW);
    if (!Media().Play(m_mediaWindow, file.c_str())) {
        closeMediaWindow();
        ::MessageBeep(MB_OK);
    }
}

void CKPVDoc::BroadcastSlideShowFolder()
{
    ::PostMessageA(HWND_BROADCAST, g_registeredMessages[0], 0, 0);
}

} // namespace kpv
