// A print request as a client's DoPrint or DoPrintActualPath hands it over,
// decoded from its arguments before anything acts on it. Both the
// automation object (the list as a VARIANT) and the bus messages (the list
// as names, the numbers as 32-bit integers) decode here, so the two agree.
#pragma once

#include "win/oleauto.h"

#include <string>
#include <vector>

namespace kmeprint {

// The pending request of DoPrint, taken over by command 1225.
struct PrintRequest {
    BOOL pending = FALSE;
    std::vector<std::string> names;
    BOOL listError = FALSE; // the list was no one-dimensional list of names
    WORD errorCode = 0;     // then the automation error saying why
    INT information = 0, folders = 0, pageSelection = 2, sizeIndex = 0;
};

// The automation form: the list must be a one-dimensional array of strings;
// any other is kept as the error that the job command reports.
PrintRequest PrintRequestFromList(BOOL information, const VARIANT& list, BOOL folders, short pageSelection,
                                  short sizeIndex);
// The message form: the names as sent; only the low 16 bits of the page
// selection and the size index count, sign-extended.
PrintRequest PrintRequestFromNames(BOOL information, const std::vector<std::string>& names, BOOL folders,
                                   int pageSelection, int sizeIndex);

} // namespace kmeprint
