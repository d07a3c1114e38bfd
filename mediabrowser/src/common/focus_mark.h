// Where the keyboard focus is among the browser's panes: the pane that has
// it (or one of its children) wears a frame in the highlight colour, drawn
// by its splitter in a margin round each pane (the tree and the table are
// controls that draw over all of their own windows).
#pragma once

#include "mfc/static_splitter.h"
#include "win/user.h"

namespace kme {

// The width of the frame round each pane.
inline constexpr int kFocusMarkWidth = 2;

// Whether the focus is window or one of its descendants.
bool FocusWithin(HWND window);
// For a focus that came to window or left it: the splitter round it draws
// its frames again.
void InvalidateFocusMark(HWND window);

// A static splitter whose panes keep a margin for the focus frame.
class CFocusSplitter : public CStaticSplitterWnd {
public:
    void RecalcLayout() override;
    // The frame's colour round pane (row, col) as last painted: the
    // highlight while the focus is within the pane.
    bool Marked(int row, int col) const;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void paintMarks();
};

} // namespace kme
