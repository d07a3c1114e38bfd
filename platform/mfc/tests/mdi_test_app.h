// The application object of the multiple-document test program.
#pragma once

#include "mfc/app.h"

namespace mditest {

// Made on first use, with the program's resources and a private registry.
CWinApp& app();

} // namespace mditest
