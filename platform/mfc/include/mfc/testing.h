// Seams of the framework that only tests use.
#pragma once

#include "mfc/afx.h"

#include <functional>
#include <string>
#include <vector>

// While set, programs the framework starts (the mail helper, the browser)
// go to it instead; TRUE means started. An empty function removes it.
using KvSpawnHook = std::function<BOOL(const std::vector<std::string>& argv)>;
KV_MFC_API void kvSetSpawnHook(KvSpawnHook hook);

// While set, file dialogs call it with the configured dialog instead of
// running it; it accepts (selectFile + accept) or rejects the dialog.
class QFileDialog;
using KvFileDialogAnswerer = std::function<void(QFileDialog& dialog)>;
KV_MFC_API void kvSetFileDialogAnswerer(KvFileDialogAnswerer answerer);

// The same for the colour and font dialogs.
class QDialog;
using KvCommonDialogAnswerer = std::function<void(QDialog& dialog)>;
KV_MFC_API void kvSetCommonDialogAnswerer(KvCommonDialogAnswerer answerer);
