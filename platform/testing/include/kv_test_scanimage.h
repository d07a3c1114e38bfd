// The oracle of the scanning tests: the scanner library's own command-line
// program run on its test device, its picture written to a file.
//
// The test device's reader thread, cancelled at the end of a scan, can leave
// the program waiting forever at its exit on a loaded machine (the picture is
// written by then): each run is bounded, and a run that timed out is made
// again.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace kvtest {

// Runs `program -d device arguments --format=pnm > path` (its errors
// dropped), each run bounded by seconds (then killed if it ignores the
// request to stop), up to tries runs while runs time out. Answers the last
// run's exit status: 0 when the picture was written.
inline int ScanimageTo(const std::string& arguments, const std::string& path, const std::string& program = "scanimage",
                       const std::string& device = "test:0", int seconds = 20, int tries = 3)
{
    const std::string command = "timeout -k 5 " + std::to_string(seconds) + " '" + program + "' -d '" + device + "' " +
                                arguments + " --format=pnm > '" + path + "' 2>/dev/null";
    int status = -1;
    for (int run = 0; run < tries; ++run) {
        const int raw = std::system(command.c_str());
        status = raw == -1 || !WIFEXITED(raw) ? -1 : WEXITSTATUS(raw);
        // 124: stopped at the bound; 137: killed after ignoring the stop.
        if (status != 124 && status != 137) break;
    }
    return status;
}

} // namespace kvtest
