// The decoding of a print request (see print_request.h).
#include "print_request.h"

#include "res/resource.h"

#include "mfc/name_list.h"

namespace kmeprint {

// Packs a client's arguments into a pending PrintRequest, from either a VARIANT list or plain
// names. A list that cannot be decoded still gives a pending request, carrying the error code
// instead of names. Nothing is printed or reported here.
PrintRequest PrintRequestFromList(BOOL information, const VARIANT& list, BOOL folders, short pageSelection,
                                  short sizeIndex)
{
    PrintRequest r;
    try {
        r.names = NamesFromArray(list, IDS_NOT_A_NAME_LIST);
    } catch (COleDispatchException* e) {
        // Reported when the job command runs, inside the print program.
        r.listError = TRUE;
        r.errorCode = e->m_wCode;
        e->Delete();
    }
    r.pending = TRUE;
    r.information = information;
    r.folders = folders;
    r.pageSelection = pageSelection;
    r.sizeIndex = sizeIndex;
    return r;
}

PrintRequest PrintRequestFromNames(BOOL information, const std::vector<std::string>& names, BOOL folders,
                                   int pageSelection, int sizeIndex)
{
    PrintRequest r;
    r.pending = TRUE;
    r.names = names;
    r.information = information;
    r.folders = folders;
    // Keeps the low 16 bits as a signed number: 65538 becomes 2 and 65535 becomes -1.
    r.pageSelection = short(pageSelection & 0xFFFF);
    r.sizeIndex = short(sizeIndex & 0xFFFF);
    return r;
}

} // namespace kmeprint
