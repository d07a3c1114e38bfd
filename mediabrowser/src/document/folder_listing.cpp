// The folder listing (see folder_listing.h).
#include "document/folder_listing.h"

#include "common/media_file.h"
#include "res/resource.h"

#include "thumbcache/thumb_cache.h"
#include "kbl32c.h"
#include "mfc/afx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kme {

namespace {

// Reads a string resource for the listing's headings and captions. The fallback is returned when
// the string is not found, and a loaded string is cut to 40 bytes so that a long translation
// cannot swell the line.
std::string resourceText(UINT id, const char* fallback)
{
    CString s;
    if (!s.LoadString(id)) return fallback;
    return s.str().substr(0, 40);
}

std::string groupedDigits(long long value)
{
    // The commas go in from the right, so an insertion never shifts a position still to come:
    // 1234567 becomes "1234,567" at 4, then "1,234,567" at 1. Three digits or fewer start at 0 or
    // below and stay as they are.
    std::string digits = std::to_string(value);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
    return digits;
}

// A folder's creation time where the file system keeps one, else its last change.
time_t creationTime(const std::string& path, const struct stat& st)
{
#ifdef STATX_BTIME
    // A successful call is not enough: the mask tells whether the file system supplied a birth
    // time, and without that bit the field means nothing.
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return time_t(sx.stx_btime.tv_sec);
#else
    (void)path;
#endif
    return st.st_mtime;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from what is done. An
        // interrupted call is repeated, while any other error or a write of nothing ends in
        // failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// A path that cannot be examined is treated as a file of size 0 with an empty date, so its row
// still appears in the listing.
FileInfoTexts MakeFileInfoTexts(const std::string& path)
{
    FileInfoTexts t;
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    const bool folder = found && S_ISDIR(st.st_mode);
    if (!folder) {
        // The whole size: past 4 GB too.
        CString format, text;
        if (!format.LoadString(IDS_GROUPED_SIZE)) format = "%s";
        text.Format(format, groupedDigits(found ? (long long)st.st_size : 0).c_str());
        t.size = text.str();
    }
    if (!folder && MediaKindOfCode(MediaGetFormat(path.c_str())) == kKindBitmap) {
        FileInfoRecord info{};
        if (KBLGetInfoFile(path.c_str(), &info)) {
            t.picture = FormatImageInfoText(info);
            if (info.imageCount > 1)
                t.picture += " - " + std::to_string(info.imageCount) + " " + resourceText(IDS_TIP_IMAGES, "images");
            // One byte longer than the record's field and zeroed, so the copy is terminated even
            // when the field is filled to its last byte.
            char text[sizeof info.text + 1] = {};
            std::memcpy(text, info.text, sizeof info.text);
            t.extra = text;
        }
    }
    if (found) {
        const time_t when = folder ? creationTime(path, st) : st.st_mtime;
        struct tm local {};
        ::localtime_r(&when, &local);
        char date[64];
        // Day, month, hour and minute are not padded: 5 March 2024 at 09:07 reads "5.3.2024 9:7".
        std::snprintf(date, sizeof date, "%d.%d.%.4d %d:%d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                      local.tm_hour, local.tm_min);
        t.date = date;
    }
    return t;
}

std::string WriteFolderListing(const std::vector<ListingEntry>& entries)
{
    if (entries.empty()) return {};
    // The user's own cache folder, never the shared temporary one; a new
    // name each time, made exclusively, so no earlier listing is opened.
    const std::string cache = ThumbCacheGetPath();
    const size_t slash = cache.find_last_of('/');
    if (slash == std::string::npos) return {};
    // mkstemps replaces the six X in place and leaves the 4 characters of ".txt", so afterwards
    // path holds the real name.
    std::string path = cache.substr(0, slash) + "/kmeXXXXXX.txt";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return {};
    ::fchmod(fd, 0600);
    std::string text = resourceText(IDS_COLUMN_NAME, "Name") + "\t" + resourceText(IDS_COLUMN_SIZE, "Size") + "\t" +
                       resourceText(IDS_TIP_DATE, "Date") + "\t" + resourceText(IDS_COLUMN_DIMENSIONS, "Dimensions") +
                       "\r\n";
    text += " --------\t --------\t --------\t --------\r\n";
    for (const ListingEntry& e : entries) {
        const FileInfoTexts t = MakeFileInfoTexts(e.path);
        // A folder has no size text, but its tab is still written so that the date stays in the
        // third column.
        text += (e.folder ? "[" + e.name + "]" : e.name) + "\t" + t.size + "\t" + t.date + "\t" + t.picture + "\t\r\n";
    }
    const bool written = writeAll(fd, text);
    ::close(fd);
    // A listing cut short, by a full disk for example, is removed rather than handed out as
    // complete.
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

} // namespace kme
