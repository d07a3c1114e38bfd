// The fill editors' colour question (see color_questions.h).
#include "dialogs/color_questions.h"

#include "dialogs/select_color_dlg.h"
#include "dialogs/small_dialogs.h"

#include <algorithm>

// Turns the answer of one of two dialogs into a fill colour: a transparency level travels as a
// grey, other fills take the popup's colour. Both conversions round on a factor of 2.55, so level
// 20 becomes grey 51 and reads back as 20.
int LevelOfColor(CColor colour)
{
    return int(colour.GetRed() / 2.55 + 0.5);
}

CColor GreyOfLevel(int level)
{
    const auto v = static_cast<unsigned char>(std::clamp(int(std::clamp(level, 0, 100) * 2.55 + 0.5), 0, 255));
    return CColor(DWORD(RGB(v, v, v)));
}

BOOL AskFillColor(CWnd* parent, BOOL transparency, CColor current, CColor* result)
{
    if (transparency) {
        CTransparencyLevelDlg dlg(LevelOfColor(current), parent);
        if (dlg.DoModal() != IDOK) return FALSE;
        *result = GreyOfLevel(dlg.m_nLevel);
        return TRUE;
    }
    CSelectColorDlg dlg(parent);
    // OK on the no-colour cell gives null and counts as a cancel; *result is written only when
    // TRUE is returned.
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return FALSE;
    *result = CColor(DWORD(*dlg.GetColor()));
    return TRUE;
}
