// A file replaced whole or not at all: the bytes go to a new file in the
// target's folder (created exclusively), which is synced and renamed over
// the target on commit; without a commit it is removed.
#pragma once

#include "output.h"

#include "win/types.h"

#include <string>

namespace iepack {

class AtomicFile final : public Output {
public:
    explicit AtomicFile(const std::string& target) : target_(target) {}
    ~AtomicFile() override { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    HRESULT open();
    bool write(const void* data, size_t size) override;
    HRESULT commit();
    void discard();
    // The first write failure (an HRESULT of its errno), or S_OK.
    HRESULT error() const { return error_; }
    const std::string& temporaryPath() const { return temp_; }

private:
    std::string target_, temp_;
    int fd_ = -1;
    HRESULT error_ = S_OK;
};

} // namespace iepack
