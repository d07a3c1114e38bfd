// Optional seeds of a fuzz target: a target whose parser random bytes never
// get far (a file that must start with a header, a binary record) defines
// KvFuzzSeeds, and the replay driver then also runs every seed and a fixed
// set of mutations of them. libFuzzer builds ignore it.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> KvFuzzSeeds();
