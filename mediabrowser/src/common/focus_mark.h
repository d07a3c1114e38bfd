// Where the keyboard focus is among the browser's panes: the pane that has
// it (or one of its children) wears a stripe in the highlight colour along
// each of its edges that meets a splitter bar. The stripes are drawn inside
// the bars, so the mark takes no room from the panes: a pane shrunk for a
// frame round it would scroll and lay out its rows differently from one
// without the focus (the tree and the table are controls that draw over all
// of their own windows, so nothing can be drawn on them).
#pragma once

#include "mfc/static_splitter.h"
#include "win/user.h"

#include <vector>

namespace kme {

// The stripe's width, less than a bar's.
inline constexpr int kFocusMarkWidth = 3;

// Whether the focus is window or one of its descendants.
bool FocusWithin(HWND window);
// For a focus that came to window or left it: the splitters round it draw
// their bars again.
void InvalidateFocusMark(HWND window);

// A static splitter whose bars carry the focus mark of the panes beside
// them, its own panes' and those of the splitters nested in its cells.
class CFocusSplitter : public CStaticSplitterWnd {
public:
    void RecalcLayout() override;
    // Where in this splitter's bars pane's mark goes, in client
    // coordinates (none when no bar of this splitter meets the pane).
    std::vector<CRect> MarksOf(HWND pane) const;

protected:
    void OnDrawSplitter(HDC hdc, const CRect& rect) override;

private:
    // The panes that draw themselves: the cells, and the cells of the
    // splitters in them.
    void leaves(std::vector<HWND>& out) const;
};

} // namespace kme
