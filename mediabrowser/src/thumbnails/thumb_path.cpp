// The thumbnail path (see thumb_path.h): the reader thread, the cell's load
// on it, and the cell's steps on the user-interface thread.
#include "thumbnails/thumb_path.h"

#include "common/browser_state.h"
#include "document/doc.h"
#include "document/listing_thread.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/sync.h"

#include <vector>

namespace kme {

// ---- on the reader --------------------------------------------------------------------------------------

LRESULT CKThumbCell::LoadThumbnail()
{
    unsigned generation = 0;
    std::string path;
    MediaKind kind = 0;
    {
        std::lock_guard lock(ThumbSection());
        if (!m_node || !m_image.Empty()) return 1;
        generation = m_generation;
        path = m_path;
        kind = m_node->kind;
    }
    if (kind == kKindFolder || kind == kKindUnknown) {
        ::SendMessageA(m_hWnd, kMsgLoadIcon, generation, 0);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 1;
    }
    if (::SendMessageA(m_hWnd, kMsgCacheRead, generation, 0)) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 1;
    }
    {
        // Marked before the section is left, so that a release meanwhile
        // waits for this picture instead of letting another file's entry
        // take it.
        std::lock_guard lock(ThumbSection());
        if (generation != m_generation) return 1;
        m_loading = true;
    }
    CKThumbImage made;
    bool cacheIt = false;
    made.MakeThumbnail(path.c_str(), &cacheIt);
    m_loading = false;
    if (::SendMessageA(m_hWnd, kMsgTakeThumb, generation, reinterpret_cast<LPARAM>(&made)) && cacheIt)
        ::SendMessageA(m_hWnd, kMsgCacheWrite, generation, 0);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 1;
}

void CKThumbCell::ReloadThumbnail()
{
    // A picture the reader is making for the cell is stopped and waited for,
    // as a release waits; the new generation makes the reader's answers
    // for the old picture go unheard.
    for (;;) {
        {
            std::lock_guard lock(ThumbSection());
            if (!m_node || !m_inUse) return;
            if (!m_loading.load()) {
                m_loading = true;
                ++m_generation;
                break;
            }
        }
        MediaBreakLoad();
        ::Sleep(1);
    }
    CKThumbImage made;
    bool cacheIt = false;
    made.MakeThumbnail(m_path.c_str(), &cacheIt);
    {
        std::lock_guard lock(ThumbSection());
        m_loading = false;
        m_image.TakeFrom(made);
    }
    if (cacheIt) SendMessage(kMsgCacheWrite, m_generation, 0);
    Invalidate(FALSE);
}

// ---- on the user-interface thread -----------------------------------------------------------------------

LRESULT CKThumbCell::onLoadIcon(WPARAM generation)
{
    std::lock_guard lock(ThumbSection());
    if (generation == m_generation && m_node) {
        if (m_node->kind == kKindFolder)
            m_image.LoadResourceIcon(IDI_FOLDER);
        else
            m_image.LoadShellIcon(m_path.c_str());
    }
    return 1;
}

LRESULT CKThumbCell::onCacheRead(WPARAM generation)
{
    if (generation != m_generation) return 0;
    std::vector<unsigned char> block(kThumbBlockSize);
    int size = 0;
    std::lock_guard lock(ThumbSection());
    return MediaCacheRead(m_path.c_str(), block.data(), int(block.size()), &size) &&
                   m_image.FromBlock(block.data(), size)
               ? 1
               : 0;
}

LRESULT CKThumbCell::onTakeThumb(WPARAM generation, CKThumbImage* made)
{
    std::lock_guard lock(ThumbSection());
    if (generation != m_generation || !m_inUse) return 0;
    m_image.TakeFrom(*made);
    return 1;
}

LRESULT CKThumbCell::onCacheWrite(WPARAM generation)
{
    std::vector<unsigned char> block(kThumbBlockSize);
    int size = 0;
    if (generation == m_generation && m_image.ToBlock(block.data(), int(block.size()), &size))
        MediaCacheWrite(m_path.c_str(), block.data(), size);
    return 1;
}

// ---- the reader thread ----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CThreadReadImage, CWinThread)

int CThreadReadImage::Run()
{
    SharedCounters& s = Shared();
    s.readerRunning = 1;
    ThumbnailPane* owner = m_owner;
    if (owner && m_currentNode && !owner->StopsReading()) {
        if (s.folderReading)
            for (int i = 0; i < 20 && !m_finished; ++i) ::Sleep(20);
        std::unique_lock lock(ThumbSection());
        while (m_currentNode && !m_finished) {
            ThumbNode* node = m_currentNode;
            if (CKThumbCell* cell = node->cell) {
                const int index = node->index;
                const MediaKind kind = node->kind;
                lock.unlock();
                if (owner->StopsReading() || m_finished) {
                    lock.lock();
                    break;
                }
                cell->LoadThumbnail();
                // The table row's dimensions are read and written on the
                // user-interface thread, which owns the table.
                if (kind == kKindBitmap) ::SendMessageA(owner->PaneWindow(), kMsgRowInfo, WPARAM(index), 0);
                lock.lock();
            }
            m_currentNode = node->next;
        }
    }
    m_finished = true;
    s.readerRunning = 0;
    if (CWnd* main = AfxGetMainWnd()) ::PostMessageA(main->m_hWnd, WM_COMMAND, kCmdThumbnails, 0);
    return 0;
}

} // namespace kme
