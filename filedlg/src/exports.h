// The exported dialog functions of FileDlg.dll, undecorated; the records
// are those of the core library's binding.
#pragma once

#include "kmf/records/file_dialogs.h"
#include "win/types.h"

extern "C" {
KV_EXPORT FILEDLG_GETFILEOPEN_FN GetFileOpen;
KV_EXPORT FILEDLG_GETFILESAVE_FN GetFileSave;
KV_EXPORT FILEDLG_DOEXPORTBMP_FN DoDlgExportBmp;
KV_EXPORT FILEDLG_DOEXPORTWMF_FN DoDlgExportWmf;
}
