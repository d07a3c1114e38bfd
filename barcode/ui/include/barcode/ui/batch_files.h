// The files of the batch export: file-name stems made from group and code
// names (which come from a document, so from anyone), unique per folder,
// and folders and files created relative to an open folder without
// following links, so that every target stays under the chosen folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

// Backslash, slash, colon, asterisk, question mark, double quote, angle
// brackets and vertical bar become "_"; more than 64 characters keep the
// first 64 and the last one.
std::string SanitizeFileName(std::string_view text);
// 1 when the file opens for reading; 0 for none.
BOOL FileExists(const char* path);

// The stems already used in one folder.
class UsedStems {
public:
    // The stem for a name: a valid file name without leading and trailing
    // dots and blanks, then "%s_%d" with a counter from 1 while taken.
    // None for a name that leaves "", "." or "..".
    std::optional<std::string> Claim(std::string_view name);

private:
    std::vector<std::string> m_used;
};

// What a write mode does with an existing file: 0 overwrite, 1 ask, 2 keep.
inline constexpr INT kWriteOverwrite = 0;
inline constexpr INT kWriteAsk = 1;
inline constexpr INT kWriteKeep = 2;

// One folder of the batch, held open by a descriptor.
class BatchFolder {
public:
    // The chosen folder; none when it cannot be opened as a folder.
    static std::optional<BatchFolder> OpenRoot(const std::string& path);
    BatchFolder(BatchFolder&& other) noexcept;
    BatchFolder& operator=(BatchFolder&& other) noexcept;
    BatchFolder(const BatchFolder&) = delete;
    BatchFolder& operator=(const BatchFolder&) = delete;
    ~BatchFolder();

    // The sub-folder of a stem, created when missing; none when it cannot
    // be made or opened, is a link, or lies outside the chosen folder.
    std::optional<BatchFolder> OpenSub(const std::string& stem) const;

    enum class Outcome { Created, Skipped, Failed };
    // Opens stem.extension for writing (the descriptor in *fd, which the
    // caller closes). ask is called with the path in mode 1 when the file
    // exists and answers whether to replace it. A link in the target's
    // place is never followed.
    Outcome CreateFile(const std::string& fileName, INT writeMode,
                       const std::function<bool(const std::string& path)>& ask, int* fd) const;

    // The folder's path as shown in messages, with its closing slash.
    const std::string& Path() const { return m_path; }

private:
    BatchFolder(int fd, std::string path, std::string root);
    bool InsideRoot() const;

    int m_fd = -1;
    std::string m_path;
    std::string m_root; // the canonical chosen folder
};
