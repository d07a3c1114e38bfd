// The file dialogs binding's library name, a file in the suite's module
// folder. Tests point it at a stand-in library.
#pragma once

namespace kmf {

extern const char* g_fileDialogLibrary;

}  // namespace kmf
