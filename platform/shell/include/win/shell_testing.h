// Seams of the shell that only tests use, and the program starter that the
// framework shares with it.
#pragma once

#include "win/shell.h"

#include <functional>
#include <string>
#include <vector>

// Starts a program by argv (no shell) and waits for it; TRUE when it ran and
// exited with 0. Goes to the spawn hook while one is set.
KV_SHELL_API BOOL kvRunProgram(const std::vector<std::string>& argv);

// Starts a program by argv (no shell) without waiting for it; TRUE when it
// started. Goes to the spawn hook while one is set.
KV_SHELL_API BOOL kvStartProgram(const std::vector<std::string>& argv);

// While set, programs started through kvRunProgram or kvStartProgram (the desktop's opener,
// the browser, the mail helper) go to it instead; TRUE means started and
// succeeded. An empty function removes it.
using KvSpawnHook = std::function<BOOL(const std::vector<std::string>& argv)>;
KV_SHELL_API void kvShellSetSpawnHook(KvSpawnHook hook);

// While set, the file dialogs and the folder browser call it with the
// configured dialog instead of running it; it accepts (selectFile or
// setDirectory, then accept) or rejects the dialog. An empty function removes it.
class QFileDialog;
using KvFileDialogAnswerer = std::function<void(QFileDialog& dialog)>;
KV_SHELL_API void kvShellSetFileDialogAnswerer(KvFileDialogAnswerer answerer);
KV_SHELL_API const KvFileDialogAnswerer& kvShellFileDialogAnswerer();

// While set, the shell's own dialogs (an item's properties, the new name of
// Rename) are handed to it, filled in, instead of running; it accepts or
// rejects them. An empty function removes it.
class QDialog;
using KvShellDialogAnswerer = std::function<void(QDialog& dialog)>;
KV_SHELL_API void kvShellSetDialogAnswerer(KvShellDialogAnswerer answerer);
