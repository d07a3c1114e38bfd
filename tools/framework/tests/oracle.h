// The geometry oracle (Shapely and fontTools in Debian's python3): requests
// in, one answer line each out.
#pragma once

#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tooltest {

// Hands a whole batch of requests to one run of the oracle through a temporary file, and returns
// its output lines so that answer i belongs to request i. Seeded yields the same integers for the
// same seed.
inline std::vector<std::string> AskOracle(const std::vector<std::string>& requests)
{
    std::string path = (KvTestScratch() / "kv-tools-oracle-XXXXXX").string();
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    close(fd);
    {
        // The inner scope closes and flushes the stream before the command reads the file.
        std::ofstream out(path);
        for (const std::string& r : requests) out << r << "\n";
    }
    const std::string command = std::string(KT_ORACLE_PYTHON) + " " + KT_GEOMETRY_ORACLE + " < " + path;
    std::vector<std::string> answers;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::string line;
        char chunk[4096];
        while (std::fgets(chunk, sizeof chunk, p)) {
            // A line over 4095 characters arrives in several chunks, so they are joined until the
            // newline.
            line += chunk;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                answers.push_back(line);
                line.clear();
            }
        }
        EXPECT_EQ(pclose(p), 0) << "the oracle failed: are python3-shapely and python3-fonttools installed?";
    }
    std::remove(path.c_str());
    EXPECT_EQ(answers.size(), requests.size()) << command;
    // After a failure, missing answers become empty strings, so callers can still index by
    // request.
    answers.resize(requests.size());
    return answers;
}

// A seeded sequence of integers in [lo, hi].
class Seeded {
public:
    explicit Seeded(std::uint64_t seed) : m_state(seed) {}
    long long Next(long long lo, long long hi)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        // Needs lo <= hi; 3 and 7 give span 5, remainders 0 to 4, results 3 to 7.
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        // The shift drops the low bits, which repeat with short periods in such a generator.
        return lo + static_cast<long long>((m_state >> 17) % span);
    }

private:
    std::uint64_t m_state;
};

} // namespace tooltest
