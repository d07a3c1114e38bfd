// The thumbnail path: how a cell's picture comes. The reader thread walks
// the listed entries from the first one and, for each entry with a cell,
// runs the cell's load (LoadThumbnail), which hands every step that touches
// the cell or the thumbnail cache to the user-interface thread by a message
// to the cell: the icon of a folder or unknown file (kMsgLoadIcon), the cache
// read (kMsgCacheRead), then, the picture decoded on the reader, its
// hand-over to the cell (kMsgTakeThumb) and the cache write (kMsgCacheWrite).
// A cell that let go of its entry meanwhile has a new generation, and the
// steps for the old one go unheard.
#pragma once

#include "thumbnails/thumb_cell.h"

#include "mfc/thread.h"

#include <atomic>

namespace kme {

class ThumbnailPane;

// The grid's message when the reader reached a picture (wParam its index):
// the table row's dimensions are read and written on the user-interface
// thread, which owns the table.
inline constexpr UINT kMsgRowInfo = WM_USER + 114;

class CThreadReadImage : public CWinThread {
    DECLARE_DYNCREATE(CThreadReadImage)
public:
    BOOL InitInstance() override { return TRUE; }
    int Run() override;
    // The grid whose entries are read: its window and its stop mark.
    ThumbnailPane* m_owner = nullptr;
    ThumbNode* m_currentNode = nullptr;
    std::atomic<bool> m_finished{false};
};

} // namespace kme
