// The translation's target, replaced whole or not at all (see KvAtomicFile),
// as the writers' output; its failures are HRESULTs of their errno.
#pragma once

#include "output.h"

#include "win/atomic_file.h"
#include "win/errors.h"

#include <string>

namespace iepack {

class AtomicFile final : public Output {
public:
    explicit AtomicFile(const std::string& target) : file_(target) {}

    HRESULT open() { return fromErrno(file_.open()); }
    bool write(const void* data, size_t size) override { return file_.write(data, size) == 0; }
    HRESULT commit() { return fromErrno(file_.commit()); }
    void discard() { file_.discard(); }
    // The first write failure, or S_OK.
    HRESULT error() const { return fromErrno(file_.error()); }

private:
    static HRESULT fromErrno(int err) { return err ? HRESULT_FROM_WIN32(kvErrorFromErrno(err)) : S_OK; }

    KvAtomicFile file_;
};

} // namespace iepack
