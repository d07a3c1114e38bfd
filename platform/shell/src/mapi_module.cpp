// MAPI32.DLL: simple mail through the desktop's mail program.
#include "win/mapi.h"
#include "win/shell_testing.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// "SMTP:" and the like name the transport, not the address.
std::string addressOf(const MapiRecipDesc& r)
{
    // Falls back to the display name when no address is given. With neither, the result is empty,
    // which MAPISendMail answers with MAPI_E_INVALID_RECIPS.
    std::string a = r.lpszAddress ? r.lpszAddress : r.lpszName ? r.lpszName : "";
    if (a.size() > 5 && strncasecmp(a.c_str(), "SMTP:", 5) == 0) a.erase(0, 5);
    return a;
}

// Accepts absolute paths only and follows symbolic links. A null path gives false, which also
// covers a message that counts files but has no lpFiles array.
bool regularFile(const char* path)
{
    struct stat st {};
    return path && path[0] == '/' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

extern "C" KV_EXPORT ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage message, ULONG, ULONG)
{
    if (!message) return MAPI_E_FAILURE;
    // Each option and its value stay separate argv entries, so blanks or quotes in a subject need
    // no escaping. Every check below returns before the program is started.
    std::vector<std::string> argv{"xdg-email"};
    if (message->lpszSubject && *message->lpszSubject) argv.insert(argv.end(), {"--subject", message->lpszSubject});
    if (message->lpszNoteText && *message->lpszNoteText) argv.insert(argv.end(), {"--body", message->lpszNoteText});
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const char* path = message->lpFiles ? message->lpFiles[i].lpszPathName : nullptr;
        if (!regularFile(path)) return MAPI_E_ATTACHMENT_NOT_FOUND;
        argv.insert(argv.end(), {"--attach", path});
    }
    // TO recipients are collected apart because xdg-email takes them as plain arguments; they go
    // in after all the options.
    std::vector<std::string> to;
    for (ULONG i = 0; i < message->nRecipCount; ++i) {
        if (!message->lpRecips) return MAPI_E_INVALID_RECIPS;
        const MapiRecipDesc& r = message->lpRecips[i];
        const std::string a = addressOf(r);
        // An address the mail program would take for one of its options is none.
        if (a.empty() || a[0] == '-' || a.find_first_of("\r\n") != std::string::npos) return MAPI_E_INVALID_RECIPS;
        if (r.ulRecipClass == MAPI_CC)
            argv.insert(argv.end(), {"--cc", a});
        else if (r.ulRecipClass == MAPI_BCC)
            argv.insert(argv.end(), {"--bcc", a});
        else if (r.ulRecipClass == MAPI_TO || r.ulRecipClass == MAPI_ORIG)
            to.push_back(a);
        else
            return MAPI_E_BAD_RECIPTYPE;
    }
    argv.insert(argv.end(), to.begin(), to.end());
    return kvRunProgram(argv) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}
