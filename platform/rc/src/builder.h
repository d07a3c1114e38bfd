// The resource builder: the resources that the statements make, string
// tables gathered into their blocks, in the order of the directory.
#pragma once

#include "diagnostics.h"
#include "rc_compiler.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvrc {

constexpr std::uint16_t kStringType = 6;
constexpr std::uint16_t kRcDataType = 10;

struct Placed {
    Resource resource;
    Loc loc;
};

class Builder {
public:
    explicit Builder(Diagnostics& diag) : diag_(diag) {}

    void addString(std::uint16_t language, std::uint16_t id, std::string text, const Loc& loc);

    void addResource(Resource r, const Loc& loc) { placed_.push_back({std::move(r), loc}); }

    void setLibraryLanguage(std::uint16_t language) { language_ = language; }
    // A VERSIONINFO translation names the library's language when no
    // LANGUAGE statement does.
    void setVersionLanguage(std::uint16_t language) { versionLanguage_ = language; }

    void finish(Result& result);

private:
    Diagnostics& diag_;
    std::uint16_t language_ = 0;
    std::uint16_t versionLanguage_ = 0;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::string, Loc>> strings_;
    std::vector<Placed> placed_;
};

} // namespace kvrc
