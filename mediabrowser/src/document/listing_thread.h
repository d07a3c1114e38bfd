// The folder reading thread: the user-interface side lists the folder's file
// names at once into a sorted name list; the thread then walks that
// list, classifies each file, applies the type filter and adds the accepted
// files to the document, reporting its progress to the main frame. The
// values the thread, the thumbnail window and the table share are atomics.
#pragma once

#include "mfc/controls.h"
#include "mfc/thread.h"
#include "win/shell_namespace.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kme {

class CKMExplorerDoc;

// Messages of the listing and the thumbnail reader.
inline constexpr UINT kMsgProgressBegin = WM_USER + 100; // 1124
inline constexpr UINT kMsgProgressStep = WM_USER + 101;  // 1125
inline constexpr UINT kMsgProgressEnd = WM_USER + 102;   // 1126
inline constexpr UINT kMsgReaderControl = WM_USER + 11;  // 1035, to the thumbnail window

// What the listing, the thumbnail window and the table share.
struct SharedCounters {
    std::atomic<int> folderReading{0};
    std::atomic<int> recognisedCount{0}; // shown in pane 9146
    std::atomic<int> fileCount{0};       // shown in pane 9147
    std::atomic<int> selectedCount{0};
    std::atomic<int64_t> selectedBytes{0};
    std::atomic<int> readerRunning{0};
    std::atomic<int> selectNewFiles{0};
    std::atomic<int> deleting{0};
    std::atomic<void*> current{nullptr}; // the thumbnail list's current node
    // The four counters of a new listing.
    void ClearCounts()
    {
        recognisedCount = 0;
        fileCount = 0;
        selectedCount = 0;
        selectedBytes = 0;
    }
};
SharedCounters& Shared();

class CThreadAdresar : public CWinThread {
    DECLARE_DYNCREATE(CThreadAdresar)
public:
    CThreadAdresar();
    ~CThreadAdresar() override;
    // On the user-interface thread while the thread is suspended: fills the
    // hidden sorted name list with the folder's files (their full paths).
    void Prepare(CKMExplorerDoc* document, IShellFolder* folder);
    BOOL InitInstance() override { return TRUE; }
    int Run() override;
    // Asked by the other side; the loop ends after the step in progress.
    void Stop() { m_stop = 1; }
    static BOOL IsReading() { return Shared().folderReading.load() != 0; }
    int Total() const { return m_total; }

private:
    void step();
    std::vector<std::string> m_names; // full paths, sorted
    std::atomic<int> m_stop{0};
    CKMExplorerDoc* m_document = nullptr;
    HWND m_frame = nullptr;
    HWND m_thumbs = nullptr;
    int m_total = 0;
    int m_index = 0;
    int m_listed = 0;
};

} // namespace kme
