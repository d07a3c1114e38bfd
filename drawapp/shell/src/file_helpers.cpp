// The file-name check and the folder copy.
#include "shell/draw_helpers.h"

#include "mfc/afx.h"
#include "win/file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

int IsValidFileName(const CString& name)
{
    const char* s = name;
    return std::strpbrk(s ? s : "", "\\/:*?\"<>|") ? 0 : 1;
}

void CopyFolderFiles(const char* source, const char* target)
{
    if (!source || !target) return;
    std::string from(source), to(target);
    std::replace(from.begin(), from.end(), '\\', '/');
    std::replace(to.begin(), to.end(), '\\', '/');
    std::error_code ec;
    for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        // Regular files only: no folders, and no link, pipe or device that would copy something else.
        std::error_code sec;
        if (it->symlink_status(sec).type() != std::filesystem::file_type::regular) continue;
        const std::string name = it->path().filename().string();
        CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE);
    }
}
