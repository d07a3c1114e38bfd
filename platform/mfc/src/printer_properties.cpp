// The properties of a print destination: its paper and orientation.
#include "printer_properties.h"
#include "common_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Lets the user choose paper and orientation for a print destination and writes the choice into a
// DEVMODEA. A queue that Qt knows gets the toolkit's page set-up dialog, anything else a small
// form built here. Both ways start by reading the record with pageSizeOf and landscapeOf, and
// write through takePaper and takeOrientation once the dialog is accepted, so cancelling leaves
// the record as it was. The paper table serves both directions, code to Qt id and back.
struct Paper {
    SHORT code;
    QPageSize::PageSizeId id;
};
constexpr Paper kPapers[] = {{DMPAPER_A4, QPageSize::A4},
                             {DMPAPER_A3, QPageSize::A3},
                             {DMPAPER_A5, QPageSize::A5},
                             {DMPAPER_LETTER, QPageSize::Letter},
                             {DMPAPER_LEGAL, QPageSize::Legal}};

// The paper of the settings as the toolkit names it.
QPageSize pageSizeOf(const DEVMODEA& dm)
{
    // Explicit measures win over a paper code when both are flagged. They are in tenths of a
    // millimetre, so 2100 by 2970 becomes 210 by 297 mm.
    if ((dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperWidth > 0 && dm.dmPaperLength > 0)
        return QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0), QPageSize::Millimeter);
    if (dm.dmFields & DM_PAPERSIZE)
        for (const Paper& p : kPapers)
            if (p.code == dm.dmPaperSize) return QPageSize(p.id);
    // An invalid size stands for no usable paper; callers test for it or find no match in the
    // table.
    return QPageSize();
}

void takePaper(DEVMODEA& dm, const QPageSize& size)
{
    // The old flags go first, because a leftover width and length would outrank the new code in
    // pageSizeOf.
    dm.dmFields &= ~(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
    for (const Paper& p : kPapers)
        if (p.id == size.id()) {
            dm.dmFields |= DM_PAPERSIZE;
            dm.dmPaperSize = p.code;
            return;
        }
    // An invalid size leaves the record with no paper flagged.
    if (!size.isValid()) return;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    // Rounding, not truncating, keeps a product just under a whole number right: 215.9 mm gives
    // 2159.
    dm.dmPaperWidth = static_cast<SHORT>(std::lround(mm.width() * 10));
    dm.dmPaperLength = static_cast<SHORT>(std::lround(mm.height() * 10));
}

void takeOrientation(DEVMODEA& dm, bool landscape)
{
    dm.dmFields |= DM_ORIENTATION;
    dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

bool landscapeOf(const DEVMODEA& dm)
{
    // dmOrientation counts when its flag is set; otherwise the answer is portrait.
    return (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
}

bool queueProperties(QWidget* owner, const QPrinterInfo& info, DEVMODEA& dm)
{
    QPrinter printer(info, QPrinter::HighResolution);
    const QPageSize size = pageSizeOf(dm);
    if (size.isValid()) printer.setPageSize(size);
    printer.setPageOrientation(landscapeOf(dm) ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dlg(&printer, owner);
    dlg.setWindowTitle(info.printerName() + QStringLiteral(" Properties"));
    if (!kvfx::runCommonDialog(dlg)) return false;
    kvfx::takePageLayout(dm, printer.pageLayout());
    return true;
}

} // namespace

void kvfx::takePageLayout(DEVMODEA& dm, const QPageLayout& layout)
{
    takePaper(dm, layout.pageSize());
    takeOrientation(dm, layout.orientation() == QPageLayout::Landscape);
}

bool kvfx::runPrinterProperties(QWidget* owner, const char* destination, bool queue, DEVMODEA& dm)
{
    const QString name = QString::fromUtf8(destination);
    if (queue) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        // A name Qt has no printer for falls through to the form below.
        if (!info.isNull()) return queueProperties(owner, info, dm);
    }
    QDialog dlg(owner);
    dlg.setWindowTitle(name + QStringLiteral(" Properties"));
    auto* paper = new QComboBox(&dlg);
    paper->setObjectName(QStringLiteral("paper"));
    const QPageSize current = pageSizeOf(dm);
    for (const Paper& p : kPapers) {
        paper->addItem(QPageSize::name(p.id), static_cast<int>(p.id));
        // With no match the combo box stays on its first entry, A4.
        if (current.id() == p.id) paper->setCurrentIndex(paper->count() - 1);
    }
    auto* portrait = new QRadioButton(QStringLiteral("&Portrait"), &dlg);
    auto* landscape = new QRadioButton(QStringLiteral("&Landscape"), &dlg);
    portrait->setObjectName(QStringLiteral("portrait"));
    landscape->setObjectName(QStringLiteral("landscape"));
    (landscapeOf(dm) ? landscape : portrait)->setChecked(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Paper &size:"), paper);
    form->addRow(QStringLiteral("Orientation:"), portrait);
    form->addRow(QString(), landscape);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* column = new QVBoxLayout(&dlg);
    column->addLayout(form);
    column->addWidget(buttons);
    if (!kvfx::runCommonDialog(dlg)) return false;
    // The entry's data is an id from kPapers, so takePaper writes a paper code here rather than
    // measures.
    takePaper(dm, QPageSize(static_cast<QPageSize::PageSizeId>(paper->currentData().toInt())));
    takeOrientation(dm, landscape->isChecked());
    return true;
}
