// A file replaced whole or not at all: the new bytes go to a temporary file
// in the target's folder, created exclusively (never one that exists) with
// the mode of the file it replaces, which is synced and renamed over the
// target; on any failure the temporary is removed and the target left as it
// was. Paths are the system's ('/'); failures are errno values (0: done).
#pragma once

#include "win/types.h"

#include <cstddef>
#include <string>
#include <utility>

class KV_EXPORT KvAtomicFile {
public:
    explicit KvAtomicFile(std::string target) : target_(std::move(target)) {}
    ~KvAtomicFile() { discard(); }
    KvAtomicFile(const KvAtomicFile&) = delete;
    KvAtomicFile& operator=(const KvAtomicFile&) = delete;

    // Creates the temporary, hidden: "<folder>/.<name>.<random>.tmp", or with
    // keepExtension "<folder>/.<stem>.<random><extension>" for writers that
    // choose their format by the name.
    int open(bool keepExtension = false);
    int fd() const { return fd_; }
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temp_; }

    // All of the bytes; the first failure sticks and later writes are dropped.
    int write(const void* data, size_t size);
    int error() const { return error_; }

    // The temporary's bytes on disk and its descriptor closed.
    int sync();
    // Renames the temporary (synced first when still open) over the target,
    // then syncs the folder so that the rename lasts too.
    int replace();
    int commit() { return replace(); }
    // Closes and removes the temporary.
    void discard();
    // Closes the temporary and hands its name over, for files written by name
    // elsewhere: kvReplaceWithFile puts it in place, or the taker removes it.
    std::string release();

private:
    std::string target_, temp_;
    int fd_ = -1;
    int error_ = 0;
};

// Syncs the file temporary and renames it over target, then syncs the folder;
// on failure temporary is removed and target left.
KV_EXPORT int kvReplaceWithFile(const std::string& temporary, const std::string& target);
