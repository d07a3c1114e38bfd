// The properties of a print destination (printdlg.cpp's Properties button).
#pragma once

#include "win/printer.h"

class QPageLayout;
class QWidget;

namespace kvfx {

// Paper and orientation of dm for the destination: a print system's queue
// through the toolkit's page set-up, a PDF file or a test destination through
// a small dialog of paper sizes and orientations (its combo box named
// "paper", its radio buttons "portrait" and "landscape"). TRUE when accepted,
// with dm changed.
bool runPrinterProperties(QWidget* owner, const char* destination, bool queue, DEVMODEA& dm);
// The toolkit's paper and orientation into dm.
void takePageLayout(DEVMODEA& dm, const QPageLayout& layout);

} // namespace kvfx
