// An export target that could not be written, said: the file and the cause in
// a person's words, on a line below the route's own message.
#include "export_internal.h"

#include "kmf/runtime/library.h"
#include "win/user.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kmf::exchange {

namespace {

std::string CauseOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the disk is read-only";
    case EISDIR: return "a folder has that name";
    case ENOENT:
    case ENOTDIR: return "its folder does not exist";
    case ENAMETOOLONG: return "the name is too long";
    case EFBIG: return "the file is too large for the disk";
    case EIO: return "the disk could not be written";
    default: break;
    }
    // Any other cause in the system's words, as the tail of a sentence.
    std::string text = std::strerror(error);
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string NotWrittenLine(const std::string& path, int error)
{
    return path + " was not written: " + CauseOf(error) + ".";
}

int ShowExportFailureMessage(UINT textId, const char* detail, UINT style)
{
    char* own = KmfLoadString(textId);
    std::string text = own ? own : "";
    KmfFreeLoadedString(own);
    if (!text.empty()) text += '\n';
    text += detail ? detail : "";
    MSGBOXPARAMSA params{};
    params.cbSize = sizeof params;
    params.hwndOwner = KmfGetMainframeHwndExt();
    params.hInstance = KmfGetResourceInstExt();
    params.lpszText = text.c_str();
    params.lpszCaption = MAKEINTRESOURCEA(100);
    params.dwStyle = style;
    return MessageBoxIndirectA(&params);
}

} // namespace kmf::exchange
