// The decoding of a print request (see print_request.h).
#include "print_request.h"

#include "res/resource.h"

#include "mfc/name_list.h"

namespace kmeprint {

namespace {

// The names of an automation list; the list's form is checked by the
// conversion, which raises 1001 or 1002.
std::vector<std::string> namesOfRequestList(const VARIANT& list)
{
    const size_t size = NameListFromArray(list, nullptr, 0, IDS_NOT_A_NAME_LIST);
    std::vector<char> block(size + 1, 0);
    std::vector<std::string> names;
    if (!NameListFromArray(list, block.data(), block.size(), IDS_NOT_A_NAME_LIST)) return names;
    for (size_t at = 0; at < block.size() && block[at];) {
        names.emplace_back(block.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

} // namespace

PrintRequest PrintRequestFromList(BOOL information, const VARIANT& list, BOOL folders, short pageSelection,
                                  short sizeIndex)
{
    PrintRequest r;
    try {
        r.names = namesOfRequestList(list);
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
    r.pageSelection = short(pageSelection & 0xFFFF);
    r.sizeIndex = short(sizeIndex & 0xFFFF);
    return r;
}

} // namespace kmeprint
