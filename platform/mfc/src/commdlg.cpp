// The colour and font dialogs.
#include "common_dialog.h"
#include "mfc/commdlg.h"
#include "mfc/testing.h"
#include "win/user_qt.h"

#include <QColorDialog>
#include <QFontDialog>

#include <cmath>
#include <cstdio>

namespace {

// Shows the toolkit's colour and font dialogs and carries the choice back into the Win32-style
// records held by the two dialog classes. Each DoModal builds a starting value from its record,
// runs the dialog through run(), and writes the record only after acceptance, so a cancelled
// dialog leaves it as it was. run() hands the dialog to the one shared answerer while that is set,
// in place of the toolkit's modal loop.
KvCommonDialogAnswerer& commonAnswerer()
{
    static KvCommonDialogAnswerer a;
    return a;
}

// The owner is looked for in order: the record's window, the parent object's, the main window's.
// Null leaves the dialog without a parent.
QWidget* ownerWidget(HWND owner, CWnd* parent)
{
    if (!owner && parent) owner = parent->m_hWnd;
    if (!owner)
        if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
    return owner ? kvWidgetOfWindow(owner) : nullptr;
}

bool run(QDialog& dlg)
{
    // An answerer must finish the dialog itself, since the result is read from dlg whichever way
    // it ran.
    if (commonAnswerer())
        commonAnswerer()(dlg);
    else
        dlg.exec();
    return dlg.result() == QDialog::Accepted;
}

// Pixels at the screen's 96 per inch, as the font's height in the record.
constexpr int kDpi = 96;

} // namespace

bool kvfx::runCommonDialog(QDialog& dlg)
{
    return run(dlg);
}

void kvSetCommonDialogAnswerer(KvCommonDialogAnswerer a)
{
    commonAnswerer() = std::move(a);
}

IMPLEMENT_DYNAMIC(CColorDialog, CDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    m_cc.lStructSize = sizeof m_cc;
    m_cc.rgbResult = clrInit;
    // Black is 0 and so adds no flag; DoModal starts from black without the flag, which gives the
    // same colour.
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0u);
}

INT_PTR CColorDialog::DoModal()
{
    QColor initial = (m_cc.Flags & CC_RGBINIT)
                         ? QColor(GetRValue(m_cc.rgbResult), GetGValue(m_cc.rgbResult), GetBValue(m_cc.rgbResult))
                         : QColor(Qt::black);
    QColorDialog dlg(initial, ownerWidget(m_cc.hwndOwner, m_pParentWnd));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    if (!run(dlg)) return IDCANCEL;
    QColor c = dlg.selectedColor().isValid() ? dlg.selectedColor() : dlg.currentColor();
    m_cc.rgbResult = RGB(c.red(), c.green(), c.blue());
    return IDOK;
}

CFontDialog::CFontDialog(const LOGFONTA* lplfInitial, DWORD dwFlags, HDC hdcPrinter, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    if (lplfInitial) m_lf = *lplfInitial;
    m_cf.lStructSize = sizeof m_cf;
    m_cf.hDC = hdcPrinter;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags | (lplfInitial ? CF_INITTOLOGFONTSTRUCT : 0u);
}

INT_PTR CFontDialog::DoModal()
{
    QFont initial;
    if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT) {
        if (m_lf.lfFaceName[0]) initial.setFamily(QString::fromUtf8(m_lf.lfFaceName));
        // The dialog lists point sizes: the record's pixels at 96 per inch.
        if (m_lf.lfHeight) initial.setPointSizeF(std::abs(int(m_lf.lfHeight)) * 72.0 / kDpi);
        // A weight of 0 in the record means no preference and becomes FW_NORMAL.
        initial.setWeight(QFont::Weight(std::clamp(int(m_lf.lfWeight ? m_lf.lfWeight : FW_NORMAL), 100, 900)));
        initial.setItalic(m_lf.lfItalic);
        initial.setUnderline(m_lf.lfUnderline);
        initial.setStrikeOut(m_lf.lfStrikeOut);
    }
    QFontDialog dlg(initial, ownerWidget(m_cf.hwndOwner, m_pParentWnd));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    if (!run(dlg)) return IDCANCEL;
    QFont f = dlg.selectedFont();
    // A QFont carries a point or a pixel size and gives -1 for the other, so the missing one is
    // derived. 12 points give 12 * 96 / 72 = 16 pixels: lfHeight -16, iPointSize 120.
    double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / kDpi;
    int pixels = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(points * kDpi / 72.0));
    std::snprintf(m_lf.lfFaceName, sizeof m_lf.lfFaceName, "%s", f.family().toUtf8().constData());
    m_lf.lfHeight = -pixels;
    m_lf.lfWeight = f.weight();
    m_lf.lfItalic = f.italic();
    m_lf.lfUnderline = f.underline();
    m_lf.lfStrikeOut = f.strikeOut();
    m_cf.iPointSize = int(std::lround(points * 10));
    return IDOK;
}
