// The session's states and operations over the source manager's one entry
// point. Every call goes through one wrapper that stores the return code;
// a state changes only on success, except after an event or a transfer.
#include "scan/twain_session.h"

#include <cstring>

#include "mfc/app.h"
#include "scan/twain_session_testing.h"
#include "source_manager.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace {

constexpr const char* kManagerLibrary = "libsane.so.1";

// Shared by every session of the process.
struct Shared {
    // Set together with entry on a load and cleared together on an unload, so a null entry tells
    // every session that there is no library to call.
    bool loaded = false;
    DSMENTRYPROC entry = nullptr;
    TW_IDENTITY source{};
    int available = 0; // 0 unknown, 1 available, -1 not
    const char* library = kManagerLibrary;
    int attempts = 0;
};
Shared& shared()
{
    static Shared s;
    return s;
}

// The identity goes by address with every call as its origin, so each session keeps its own copy
// in m_appId.
TW_IDENTITY ApplicationIdentity()
{
    TW_IDENTITY id{};
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = 13;
    id.Version.Country = 1;
    std::strcpy(id.Version.Info, "<?>");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 6;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id.Manufacturer, "KAVREN software");
    std::strcpy(id.ProductFamily, "Kavren Draw");
    std::strcpy(id.ProductName, "Kavren Draw");
    return id;
}

} // namespace

void KvScanSetLibraryForTesting(const char* fileName)
{
    // A null name restores the default. Clearing the verdict as well makes the next
    // IsTwainAvailable try the new name instead of repeating the old answer.
    shared().library = fileName ? fileName : kManagerLibrary;
    shared().available = 0;
    shared().attempts = 0;
}

int KvScanLoadAttemptsForTesting()
{
    return shared().attempts;
}

CTwainSession::CTwainSession(UINT imageMessage) : m_appId(ApplicationIdentity()), m_nImageMessage(imageMessage)
{
    // During construction this reaches the base OnStateChange, so a derived class is not told of
    // state 1 here.
    SetState(1);
}

CTwainSession::~CTwainSession()
{
    // The library is released only from state 2, so the manager has to be closed first.
    CloseSourceManager();
    UnloadSourceManager();
}

void CTwainSession::SetState(int state)
{
    m_nState = state;
    OnStateChange(state);
}

CWnd* CTwainSession::GetParentWnd(CWnd* pWnd) const
{
    if (pWnd) return pWnd;
    if (m_pParentWnd) return m_pParentWnd;
    return AfxGetMainWnd();
}

BOOL CTwainSession::IsTwainAvailable()
{
    Shared& s = shared();
    // A library loaded by one session answers for all of them and leaves this session's state
    // alone. Otherwise the first query loads it, which moves this session to state 2, and a
    // failure is remembered as -1 so that later queries do not search again.
    if (s.entry) return TRUE;
    if (s.available == 0) s.available = LoadSourceManager() ? 1 : -1;
    return s.available == 1;
}

BOOL CTwainSession::LoadSourceManager()
{
    if (m_nState >= 2) return TRUE;
    Shared& s = shared();
    // When another session has already loaded the library, only this session's state moves and no
    // attempt is counted.
    if (!s.loaded) {
        ++s.attempts;
        if (!kvscan::LoadManagerLibrary(s.library)) return FALSE;
        s.loaded = true;
        s.entry = kvscan::ManagerEntry;
    }
    s.available = 1;
    SetState(2);
    return m_nState > 1;
}

// TRUE means exactly TWRC_SUCCESS. Event and transfer calls can succeed with other codes, so their
// callers look at m_nReturnCode or the state instead of the result. Without an entry nothing is
// called and the previous code stays.
BOOL CTwainSession::Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (!shared().entry) return FALSE;
    m_nReturnCode = shared().entry(&m_appId, dest, dg, dat, msg, data);
    // The source reports through the event's message, not the return code, so the state follows
    // TWMessage whatever the call returned. A close request leaves the source enabled at 5;
    // closing it is the handler's work.
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
        const TW_UINT16 event = static_cast<TW_EVENT*>(data)->TWMessage;
        if (event == MSG_XFERREADY) SetState(6);
        if (event == MSG_CLOSEDSREQ) SetState(5);
    }
    // A finished and a cancelled transfer both still have to be ended with MSG_ENDXFER, hence 7.
    // Any other code means no transfer took place, and the session is back at 6.
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET)
        SetState(m_nReturnCode == TWRC_XFERDONE || m_nReturnCode == TWRC_CANCEL ? 7 : 6);
    return m_nReturnCode == TWRC_SUCCESS;
}

BOOL CTwainSession::CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    return Call(nullptr, dg, dat, msg, data);
}

BOOL CTwainSession::CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    return Call(&shared().source, dg, dat, msg, data);
}

BOOL CTwainSession::OpenSourceManager(CWnd* pWnd)
{
    if (m_nState < 2) LoadSourceManager();
    // The manager is opened only from state 2; from 3 upwards it is already open and the answer is
    // TRUE without a call.
    if (m_nState == 2) {
        HWND window = HandleOf(GetParentWnd(pWnd));
        if (CallManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window)) SetState(3);
    }
    return m_nState >= 3;
}

BOOL CTwainSession::OpenSource()
{
    if (m_nState != 3) return m_nState == 4;
    TW_IDENTITY& source = shared().source;
    // In TWAIN an empty product name asks for the default source. The manager gets this shared
    // identity by address, and CallSource later uses the same one as its destination.
    source.Id = 0;
    source.ProductName[0] = '\0';
    if (CallManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source)) SetState(4);
    return m_nState == 4;
}

BOOL CTwainSession::EnableSource(CWnd* pWnd)
{
    if (m_nState != 4) return FALSE;
    m_ui.ShowUI = m_nShowUI ? 1 : 0;
    m_ui.hParent = HandleOf(GetParentWnd(pWnd));
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &m_ui)) SetState(5);
    return m_nState == 5;
}

BOOL CTwainSession::DisableSource()
{
    // Goes only from 5 to 4. A pending transfer at 6 or 7 has to be ended first, and then the
    // result is FALSE.
    if (m_nState == 5 && CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_ui)) SetState(4);
    return m_nState < 5;
}

BOOL CTwainSession::CloseSource()
{
    // Reset so that a code from an earlier call does not linger when no call is needed below.
    m_nReturnCode = 0;
    if (m_nState == 5) DisableSource();
    if (m_nState == 4 && CallManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &shared().source)) SetState(3);
    return m_nState < 4;
}

BOOL CTwainSession::CloseSourceManager(CWnd* pWnd)
{
    CloseSource();
    if (m_nState >= 3) {
        HWND window = HandleOf(GetParentWnd(pWnd));
        if (CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window)) SetState(2);
    }
    return m_nState < 3;
}

BOOL CTwainSession::UnloadSourceManager()
{
    m_nReturnCode = 0;
    if (m_nState == 2) {
        Shared& s = shared();
        kvscan::FreeManagerLibrary();
        // The verdict in available stays at 1, so a later IsTwainAvailable answers TRUE without
        // loading; LoadSourceManager loads the library again when it is needed.
        s.loaded = false;
        s.entry = nullptr;
        SetState(1);
    }
    return m_nState == 1;
}

BOOL CTwainSession::EndTransfer()
{
    // The source writes the number of remaining images into m_pending. With a count of 2 the
    // session waits at 6 for the next one, with 0 it returns to 5.
    if (m_nState == 7 && CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &m_pending))
        SetState(m_pending.Count != 0 ? 6 : 5);
    return m_nState < 7;
}

BOOL CTwainSession::ResetTransfers()
{
    // A reset is possible only from 6, so a running transfer is ended first. If that was the last
    // one the state is already 5 and no reset is sent.
    EndTransfer();
    if (m_nState == 6 && CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &m_pending)) SetState(5);
    return m_nState < 6;
}

BOOL CTwainSession::DropToState(int target, CWnd* pWnd)
{
    // Each turn undoes one level, for example 7, 6, 5, 4, 3 with images pending, or 7, 5, 4, 3
    // without.
    while (target < m_nState) {
        const int before = m_nState;
        switch (m_nState) {
        case 2: UnloadSourceManager(); break;
        case 3: CloseSourceManager(pWnd); break;
        case 4: CloseSource(); break;
        case 5: DisableSource(); break;
        case 6: ResetTransfers(); break;
        case 7: EndTransfer(); break;
        default: return FALSE;
        }
        // A step that did not lower the state would be repeated forever, so the descent stops and
        // reports FALSE.
        if (m_nState >= before) return FALSE;
    }
    return TRUE;
}

BOOL CTwainSession::SelectSource(CWnd* pWnd, CString& name, BOOL bAsk)
{
    const int saved = m_nState;
    BOOL result = FALSE;
    if (OpenSourceManager(pWnd)) {
        TW_IDENTITY identity{};
        // The result is not checked: with no default source the name simply comes back empty, and
        // that still counts as success when nothing is asked.
        CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity);
        name = identity.ProductName;
        result = TRUE;
        if (bAsk) {
            TW_IDENTITY chosen{};
            result = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
            // After a cancelled dialog the name remains that of the default source.
            if (result) name = chosen.ProductName;
        }
    } else {
        OnError(0);
    }
    DropToState(saved, pWnd);
    return result;
}

BOOL CTwainSession::Acquire(CWnd* pWnd)
{
    CWnd* window = GetParentWnd(pWnd);
    m_nSavedState = m_nState;
    bool failed = false;
    // The conditions run in order and each success lets the next one be tested. Starting at 1,
    // opening the manager gives 3, then OpenSource gives 4, then EnableSource gives 5, all in one
    // pass; the first failure ends the chain with its own error code.
    if (m_nState <= 2 && !OpenSourceManager(window)) {
        OnError(0);
        failed = true;
    } else if (m_nState == 3 && !OpenSource()) {
        OnError(1);
        failed = true;
    } else if (m_nState == 4 && !EnableSource(window)) {
        OnError(2);
        failed = true;
    }
    if (failed || m_nState < 5) {
        DropToState(m_nSavedState, window);
        return FALSE;
    }
    HWND hwnd = HandleOf(window);
    // The parent is disabled while the loop runs, which makes the scan modal to it.
    if (hwnd) ::EnableWindow(hwnd, FALSE);
    MSG msg;
    // The loop ends once the source is disabled or closed, and also on WM_QUIT or an error, where
    // GetMessageA gives 0 or less.
    while (m_nState > 4 && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!ProcessEvent(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    if (hwnd) ::EnableWindow(hwnd, TRUE);
    // TRUE says that the source was enabled, not that an image came; a scan the user cancels ends
    // here too.
    DropToState(m_nSavedState, window);
    return TRUE;
}

BOOL CTwainSession::ProcessEvent(MSG* pMsg)
{
    if (m_nState >= 5 && pMsg) {
        TW_EVENT event{pMsg, MSG_NULL};
        CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (event.TWMessage == MSG_XFERREADY)
            OnTransferReady(pMsg);
        else if (event.TWMessage == MSG_CLOSEDSREQ)
            OnCloseRequest();
    }
    // Read after the handlers, which make calls of their own, so this is the code of the last call
    // and not necessarily that of the event.
    return m_nReturnCode == TWRC_DSEVENT;
}

void CTwainSession::OnTransferReady(MSG*)
{
    // One turn for each image. For three pages the counts after each transfer are 2, 1 and 0, so
    // the states are 6, 6 and 5, and the loop ends.
    do {
        HGLOBAL image = nullptr;
        CallSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image);
        if (m_nReturnCode != TWRC_XFERDONE) image = nullptr;
        if (m_nState == 6) {
            // A failed transfer: nothing more comes, the loop must not wait for it.
            ResetTransfers();
            break;
        }
        EndTransfer();
        if (image) OnImage(image);
    } while (m_nState == 6);
}

void CTwainSession::OnCloseRequest()
{
    // This takes the state below 5, which is what ends the loop in Acquire.
    CloseSource();
}

void CTwainSession::OnImage(HGLOBAL hImage)
{
    CWnd* window = GetParentWnd();
    if (window && window->GetSafeHwnd() &&
        ::PostMessageA(window->GetSafeHwnd(), m_nImageMessage, 0, reinterpret_cast<LPARAM>(hImage))) {
        // Only handles that were really posted are recorded, so ClaimImage can tell them from any
        // other value arriving in such a message.
        m_posted.insert(hImage);
        return;
    }
    // Nobody receives it: the block would be lost.
    ::GlobalFree(hImage);
}

void CTwainSession::OnStateChange(int) {}

void CTwainSession::OnError(int) {}

BOOL CTwainSession::ClaimImage(HGLOBAL hImage)
{
    // Erasing makes a claim good once: a null, unknown or already claimed handle gives FALSE. The
    // one who claims the block has to free it.
    return hImage && m_posted.erase(hImage) == 1;
}

BOOL CTwainSession::IsWholePackedDib(HGLOBAL hImage)
{
    const SIZE_T size = hImage ? ::GlobalSize(hImage) : 0;
    // Checked before locking, since the header fields may be read only if the block holds a full
    // header.
    if (size < sizeof(BITMAPINFOHEADER)) return FALSE;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(hImage));
    if (!header) return FALSE;
    BOOL whole = FALSE;
    const long long width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const int bits = header->biBitCount;
    if (header->biSize >= sizeof(BITMAPINFOHEADER) && header->biSize <= size && width > 0 && height > 0 &&
        header->biPlanes == 1 && header->biCompression == BI_RGB &&
        (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        const unsigned long long maxColours = bits <= 8 ? 1ull << bits : 0;
        // A zero biClrUsed means the full palette for 8 bits and below, for example 256 entries at
        // 8 bits, and none above that.
        const unsigned long long colours = header->biClrUsed ? header->biClrUsed : maxColours;
        // Rows are padded to 4 bytes: 4 pixels of 24 bits are 96 bits, or 12 bytes, and 4 pixels
        // of 1 bit also take 4 bytes. The 64-bit arithmetic keeps large widths from wrapping.
        const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
        // Header, palette and rows together: 4 by 2 pixels at 8 bits need 40 + 1024 + 8 = 1072
        // bytes. An oversized palette is given a huge count, and the test below refuses it as
        // well.
        const unsigned long long need = header->biSize + (colours <= 256 ? colours : 1ull << 40) * 4 +
                                        stride * static_cast<unsigned long long>(height);
        whole = colours <= 256 && need <= size;
    }
    ::GlobalUnlock(hImage);
    return whole;
}
