// The folder reading thread (see listing_thread.h).
#include "listing_thread.h"

#include "browser_state.h"
#include "doc.h"
#include "media_file.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/sync.h"

#include <string>

namespace kme {

SharedCounters& Shared()
{
    static SharedCounters s;
    return s;
}

IMPLEMENT_DYNCREATE(CThreadAdresar, CWinThread)

CThreadAdresar::CThreadAdresar()
{
    Shared().folderReading = 0;
}

CThreadAdresar::~CThreadAdresar()
{
    if (m_names.m_hWnd) m_names.DestroyWindow();
}

void CThreadAdresar::Prepare(CKMExplorerDoc* document, IShellFolder* folder)
{
    if (!folder || !document) {
        m_stop = 1;
        return;
    }
    m_document = document;
    Shared().folderReading = 1;
    CWnd* main = AfxGetMainWnd();
    m_frame = main ? main->m_hWnd : nullptr;
    m_thumbs = document->ThumbWindow();
    if (!m_names.m_hWnd) m_names.Create(WS_CHILD | LBS_SORT | LBS_NOREDRAW, CRect(-10, -10, 0, 0), main, 10);
    m_names.SendMessage(LB_RESETCONTENT);
    IEnumIDList* items = nullptr;
    const HRESULT hr = folder->EnumObjects(nullptr, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &items);
    if (FAILED(hr)) {
        m_stop = 1;
    } else if (items) {
        LPITEMIDLIST item = nullptr;
        ULONG fetched = 0;
        while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
            STRRET name{};
            char text[MAX_PATH] = {};
            if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)) &&
                SUCCEEDED(StrRetToBufA(&name, item, text, sizeof text)))
                m_names.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            CoTaskMemFree(item);
        }
        items->Release();
    }
    m_total = m_names.m_hWnd ? int(m_names.SendMessage(LB_GETCOUNT)) : 0;
    if (m_total < 0) m_total = 0;
    Shared().selectNewFiles = 0;
}

int CThreadAdresar::Run()
{
    SharedCounters& s = Shared();
    if (m_document)
        while (m_document->ThumbStopReading() && !m_stop) ::Sleep(1);
    ::SendMessageA(m_frame, kMsgProgressBegin, IDS_PROGRESS_LISTING, m_total);
    while (!m_stop) {
        step();
        ::SendMessageA(m_frame, kMsgProgressStep, WPARAM(m_index), 0);
    }
    ::SendMessageA(m_frame, kMsgProgressEnd, 0, 0);
    ::PostMessageA(m_frame, kMsgListingDone, 0, 0);
    s.selectNewFiles = 0;
    s.folderReading = 0;
    return 0;
}

void CThreadAdresar::step()
{
    SharedCounters& s = Shared();
    ++m_index;
    if (m_index > m_total) {
        // Sub-folders listed before the files need their icons too, even
        // when no file followed them.
        const bool entries = s.fileCount > 0 || (m_document && m_document->ListedItems() > 0);
        if (!s.readerRunning && entries && m_thumbs) ::PostMessageA(m_thumbs, kMsgReaderControl, 0, 0);
        ::SendMessageA(m_frame, WM_COMMAND, kCmdStartWatcher, 0);
        m_stop = 1;
        return;
    }
    char name[MAX_PATH + 1] = {};
    const LRESULT length = ::SendMessageA(m_names.m_hWnd, LB_GETTEXTLEN, WPARAM(m_index - 1), 0);
    if (length <= 0 || length > MAX_PATH) return;
    ::SendMessageA(m_names.m_hWnd, LB_GETTEXT, WPARAM(m_index - 1), reinterpret_cast<LPARAM>(name));
    const int code = MediaGetFormat(name);
    const BOOL all = Settings().filterAllFiles != 0;
    if (!all && code <= 0) return;
    ++s.recognisedCount;
    if (!all && !CKFilterView::IsTypeEnabled(code)) return;
    BOOL entry = FALSE;
    const BOOL added =
        m_document ? m_document->AddFileEntry(name, code, m_listed, MediaGetFileSize(name), TRUE, &entry) : FALSE;
    if (entry && !s.readerRunning) {
        // Marked before the reader starts: a reader that finishes at once
        // clears the mark after this, not before.
        s.readerRunning = 1;
        if (m_thumbs) ::SendMessageA(m_thumbs, kMsgReaderControl, 0, 0);
    }
    if (added) {
        ++m_listed;
        ++s.fileCount;
    } else {
        --s.recognisedCount;
    }
}

} // namespace kme
