// The toolkit's dialogs behind the common dialogs (commdlg.cpp).
#pragma once

class QDialog;

namespace kvfx {

// Runs a toolkit dialog (through the test answerer while one is set); TRUE when accepted.
bool runCommonDialog(QDialog& dlg);

} // namespace kvfx
