// Where a token stands and the errors reported there.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kvrc {

constexpr size_t kMaxErrors = 50;

// A file's name as its tokens carry it: every token of a file shares the one
// string, so a token is copied without copying (or allocating) its path.
class FileName {
public:
    FileName() = default;
    FileName(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
    FileName(const char* name) : FileName(std::string(name)) {}
    const std::string& str() const
    {
        static const std::string kNone;
        return name_ ? *name_ : kNone;
    }
    bool operator==(const FileName& o) const { return name_ == o.name_ || str() == o.str(); }

private:
    std::shared_ptr<const std::string> name_;
};

struct Loc {
    FileName file;
    int line = 0;
};

inline std::string where(const Loc& loc)
{
    return loc.file.str() + ":" + std::to_string(loc.line);
}

struct TooManyErrors {};

class Diagnostics {
public:
    explicit Diagnostics(std::vector<std::string>& out) : out_(out) {}
    void error(const Loc& loc, const std::string& message)
    {
        out_.push_back(where(loc) + ": error: " + message);
        if (out_.size() >= kMaxErrors) {
            out_.push_back(where(loc) + ": error: too many errors, stopping");
            throw TooManyErrors{};
        }
    }

private:
    std::vector<std::string>& out_;
};

// An error that abandons the statement being parsed.
struct ParseError {
    Loc loc;
    std::string message;
};

} // namespace kvrc
