// A file replaced whole or not at all, the one writer of every save: the new
// bytes go to a temporary file in the target's folder with the mode of the
// file it replaces, which is synced and put in place of the target in one
// step; on any failure the temporary goes and the target is left as it was.
//
// The temporary has no name while it is written (O_TMPFILE), so a save that
// is killed leaves nothing behind; it takes one only for the instant between
// linking it into the folder and renaming it over an existing target. Where
// the file system has no unnamed files it is named from the start. Either
// way, a named temporary that a killed save left is removed by the next save
// of the same target. Paths are the system's ('/'); failures are errno
// values (0: done).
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

    // Creates the temporary, open for reading and writing. Its name, hidden,
    // is "<folder>/.<name>.<random>.tmp", or with keepExtension
    // "<folder>/.<stem>.<random><extension>" for writers that choose their
    // format by the name. Named temporaries of this target that no running
    // save holds and that are older than this one are removed first.
    int open(bool keepExtension = false);
    int fd() const { return fd_; }
    const std::string& target() const { return target_; }
    // The temporary's name: the one it has, or the one an unnamed temporary
    // takes on its way into place.
    const std::string& temporaryPath() const { return temp_; }

    // All of the bytes; the first failure sticks and later writes are dropped.
    int write(const void* data, size_t size);
    int error() const { return error_; }

    // The temporary's bytes on disk; nothing more is written to it.
    int sync();
    // Puts the temporary (synced first when it is not yet) in place of the
    // target, then syncs the folder so that the change lasts too.
    int replace();
    int commit() { return replace(); }
    // As replace, but only where no file has the target's name: EEXIST
    // otherwise, with the temporary removed.
    int commitIfAbsent();
    // Closes and removes the temporary.
    void discard();
    // Closes the temporary and hands its name over, for files written by name
    // elsewhere: kvReplaceWithFile puts it in place, or the taker removes it.
    std::string release();

private:
    int linkInto(const std::string& name) const;
    int linkUnderTemporaryName();
    void finish();

    std::string target_, temp_;
    size_t tagAt_ = 0; // where temp_'s random tag starts
    int fd_ = -1;
    int error_ = 0;
    bool named_ = false;  // temp_ names the temporary in the folder
    bool synced_ = false; // sync() has run: no more writes
};

// Syncs the file temporary and renames it over target, then syncs the folder;
// on failure temporary is removed and target left.
KV_EXPORT int kvReplaceWithFile(const std::string& temporary, const std::string& target);
