// Files and folders for the filter tests.
#pragma once

#include <dirent.h>
#include "kv_test_scratch.h"
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_filter.h"

namespace filters_test {

// A private folder, removed with its files.
struct TempFolder {
    TempFolder()
    {
        // mkdtemp writes the chosen name over the six X in place, so it needs this writable
        // string.
        std::string name = (KvTestScratch() / "kfiltXXXXXX").string();
        path = mkdtemp(name.data()) ? name : "";
    }
    // Removes plain files only. A test that makes a folder inside must remove it first, or rmdir
    // fails and both stay.
    ~TempFolder()
    {
        for (const std::string& f : Files()) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string full = path + "/" + name;
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string path;
};

// A missing file also reads as an empty string.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace filters_test
