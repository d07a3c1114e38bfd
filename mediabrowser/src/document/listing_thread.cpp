// The folder reading thread (see listing_thread.h).
#include "document/listing_thread.h"

#include "common/browser_state.h"
#include "common/file_filter.h"
#include "document/doc.h"
#include "common/media_file.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/sync.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <utility>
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
    // as they came. The names share their folder: their own part is the
    // key, folded byte by byte when it is plain ASCII (most are), through
    // the full case folding otherwise; folded UTF-8 orders by code point.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::string& n = m_names[i];
        const size_t slash = n.find_last_of('/');
        std::string key = slash == std::string::npos ? n : n.substr(slash + 1);
        bool ascii = true;
        for (char& c : key) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        if (!ascii) key = QString::fromLocal8Bit(key.c_str()).toCaseFolded().toStdString();
        keys.emplace_back(std::move(key), i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> sorted;
    sorted.reserve(keys.size());
    for (const auto& k : keys) sorted.push_back(std::move(m_names[k.second]));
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
    // The frame only draws the steps: the thread does not wait for them, and
    // it tells the position every thousandth of the folder, every 25 ms and
    // at the end (each step carries it) rather than after every file, whose
    // hand-over to the other thread costs more than listing the file.
    const int stride = std::max(1, m_total / 1000);
    int told = 0;
    auto toldAt = std::chrono::steady_clock::now();
    while (!m_stop) {
        step();
        const auto now = std::chrono::steady_clock::now();
        if (m_index - told >= stride || m_index > m_total || m_stop || now - toldAt >= std::chrono::milliseconds(25)) {
            ::SendNotifyMessageA(m_frame, kMsgProgressStep, WPARAM(m_index), 0);
            told = m_index;
            toldAt = now;
        }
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
    if (!all && !FileTypeListed(code)) return;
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
