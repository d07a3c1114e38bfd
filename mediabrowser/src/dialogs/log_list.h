// The conversion dialog's log: an owner-drawn list box whose lines begin
// with a kind letter that picks the icon drawn before the text.
#pragma once

#include "mfc/controls.h"

namespace kme {

class CLogListBox : public CListBox {
public:
    CLogListBox() = default;
    ~CLogListBox() override;
    // Loads the four icons; call once the list box is subclassed.
    void LoadIcons();
    // The icon slot of a kind letter: 0 "E", 1 "I", 2 "S", 3 "W", -1 other.
    static int KindSlot(char kind);
    // Adds a line at the end, repaints at once and keeps the last lines in sight.
    void AddLine(const char* text);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void drawItem(const DRAWITEMSTRUCT& item);
    HICON m_icons[4] = {};
    SIZE m_iconSize{16, 16};
};

} // namespace kme
