// Seams of the framework that only tests use.
#pragma once

#include "mfc/afx.h"
#include "win/shell_testing.h"

#include <functional>
#include <string>
#include <vector>

// While set, programs the framework and the shell start (the mail helper,
// the browser, the desktop's opener) go to it instead; TRUE means started.
// An empty function removes it. The same hook as kvShellSetSpawnHook.
KV_MFC_API void kvSetSpawnHook(KvSpawnHook hook);

// While set, file dialogs and the shell's folder browser call it with the
// configured dialog instead of running it; it accepts (selectFile + accept)
// or rejects the dialog. The same answerer as kvShellSetFileDialogAnswerer.
KV_MFC_API void kvSetFileDialogAnswerer(KvFileDialogAnswerer answerer);

// While set, an explorer-mode CFileDialog calls it once from inside its
// modal loop with the common dialog's window, when the dialog and its child
// dialog are up; a dialog it leaves open is then cancelled. An empty
// function removes it.
using KvExplorerDialogDriver = std::function<void(HWND dialog)>;
KV_MFC_API void kvSetExplorerDialogDriver(KvExplorerDialogDriver driver);

// The same for the Select Window dialog of "More Windows..." in the Window
// popup of a multiple-document frame.
using KvSelectWindowDriver = std::function<void(HWND dialog)>;
KV_MFC_API void kvSetSelectWindowDriver(KvSelectWindowDriver driver);

// The same for the colour and font dialogs.
class QDialog;
using KvCommonDialogAnswerer = std::function<void(QDialog& dialog)>;
KV_MFC_API void kvSetCommonDialogAnswerer(KvCommonDialogAnswerer answerer);

// The same for the Paste Special dialog.
using KvPasteSpecialDriver = std::function<void(HWND dialog)>;
KV_MFC_API void kvSetPasteSpecialDriver(KvPasteSpecialDriver driver);

// The same for the Convert dialog of a container's objects.
using KvConvertDialogDriver = std::function<void(HWND dialog)>;
KV_MFC_API void kvSetConvertDialogDriver(KvConvertDialogDriver driver);
