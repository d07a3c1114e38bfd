// The benchmarks' photographs and clips, made once by bench/make-inputs.sh
// into the user's inputs folder (KV_BENCH_INPUTS, by default kavren-bench in
// the user's cache) and read from there: the build folder may be shared and
// read-only. A program asks before its timing starts; what is there already
// is reused, what is missing is made (with the maker's progress line).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchinputs {

// Taken when the program starts, before a benchmark points XDG_CACHE_HOME at
// a scratch cache of its own.
inline const std::string kFolder = [] {
    if (const char* set = std::getenv("KV_BENCH_INPUTS"); set && *set) return std::string(set);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/kavren-bench";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.cache/kavren-bench";
}();

// The maker's one line of output: the path of what was asked for, empty when
// it could not be made.
inline std::string Make(const std::string& what)
{
    const std::string command = "KV_BENCH_INPUTS='" + kFolder + "' '" + KV_MAKE_INPUTS + "' " + what;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return {};
    std::string path;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) path += buffer;
    if (::pclose(out) != 0) return {};
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}

// The first count photographs (P0000.jpg, ...; thumbs/ beside them holds
// gdk-pixbuf-thumbnailer's PNG of each); fewer (none) when they cannot be
// made.
inline const std::vector<std::string>& Photos(int count)
{
    static std::vector<std::string> made;
    if (int(made.size()) >= count) return made;
    const std::string folder = Make("photos " + std::to_string(count));
    if (folder.empty()) return made;
    made.clear();
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/P%04d.jpg", i);
        made.push_back(folder + name);
    }
    return made;
}

// A 640 x 360 H.264 clip of the given seconds at 25 frames a second; empty
// when it cannot be made.
inline std::string Clip(int seconds)
{
    return Make("clip " + std::to_string(seconds));
}

} // namespace benchinputs
