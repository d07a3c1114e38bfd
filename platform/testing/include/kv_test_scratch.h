// A folder of the test process's own for the files its tests write and hand
// to other programs: test programs running at the same time (another build
// tree, another test of the same tree) never meet in it. Made on first use,
// removed with what it holds when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::filesystem::path& KvTestScratch()
{
    struct Folder {
        std::filesystem::path path;
        // A forked child that exits normally must not take its parent's folder.
        pid_t owner = getpid();
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "kv-test-XXXXXX").string();
            if (mkdtemp(pattern.data()))
                path = pattern;
            else
                path = std::filesystem::temp_directory_path();
        }
        ~Folder()
        {
            std::error_code error;
            if (getpid() == owner && path != std::filesystem::temp_directory_path())
                std::filesystem::remove_all(path, error);
        }
    };
    static const Folder folder;
    return folder.path;
}
