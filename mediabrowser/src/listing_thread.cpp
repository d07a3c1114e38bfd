// The folder reading thread (see listing_thread.h).
#include "listing_thread.h"

#include "browser_state.h"
#include "doc.h"
#include "media_file.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/sync.h"

#include <QString>

#include <algorithm>
#include <string>
#include <vector>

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

CThreadAdresar::~CThreadAdresar() = default;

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
    // The sorted name list is the thread's own: the window layer's list box
    // is a view whose every insert costs time linear in its length, which
    // a folder of 100,000 files cannot afford, and the thread reads its own
    // list without a round trip to this thread per name.
    m_names.clear();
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
                m_names.emplace_back(text);
            CoTaskMemFree(item);
        }
        items->Release();
    }
    // The order of a sorted list box: without regard to case, equal names
    // as they came.
    std::vector<QString> keys;
    keys.reserve(m_names.size());
    for (const std::string& n : m_names) keys.push_back(QString::fromLocal8Bit(n.c_str()).toCaseFolded());
    std::vector<size_t> order(m_names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(std::move(m_names[i]));
    m_names = std::move(sorted);
    m_total = int(m_names.size());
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
        // The frame only draws the step: the thread does not wait for it.
        ::SendNotifyMessageA(m_frame, kMsgProgressStep, WPARAM(m_index), 0);
    }
    if (m_document) m_document->FlushEntries();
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
        if (m_document) m_document->FlushEntries();
        if (!s.readerRunning && entries && m_thumbs) ::PostMessageA(m_thumbs, kMsgReaderControl, 0, 0);
        ::SendMessageA(m_frame, WM_COMMAND, kCmdStartWatcher, 0);
        m_stop = 1;
        return;
    }
    const std::string& path = m_names[size_t(m_index - 1)];
    if (path.empty() || path.size() > MAX_PATH) return;
    const char* name = path.c_str();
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
        // The reader starts on entries the grid holds.
        m_document->FlushEntries();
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
