// The file dialogs binding's library and how it is loaded: a file of the
// suite's module folder, through KmfLoadLibrary. Tests point the binding at a
// stand-in library outside the module folder by its full path.
#pragma once

#include "win/types.h"

namespace kmf {

extern const char* g_fileDialogLibrary;
extern HMODULE (*g_loadDialogLibrary)(const char* name);

} // namespace kmf
