// The file view: the pane that hosts the thumbnail grid, routes commands and
// keys to it, and keeps it small enough that at most 130 cells are in view
// (the rest of the pane below it is a separator).
#pragma once

#include "views/thumbnails.h"

#include "mfc/doc.h"

namespace kme {

class CKFileView : public CView {
    DECLARE_DYNCREATE(CKFileView)
public:
    CKFileView();
    ~CKFileView() override;
    void OnDraw(HDC hdc) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    CKThumbnailWnd* Thumbnails() const { return m_thumbs.get(); }
    // The grid's height for the pane: the largest, not above the pane's, at
    // which it shows at most 130 cells.
    static int GridHeight(int width, int height, int cellWidth, int cellHeight);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void placeGrid();
    std::unique_ptr<CKThumbnailWnd> m_thumbs;
};

} // namespace kme
