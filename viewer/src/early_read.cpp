// The picture a command line names, read while the program starts (see
// early_read.h).
#include "early_read.h"

#include <sys/stat.h>

#include <system_error>
#include <thread>
#include <utility>

namespace kpv {

namespace {

// What tells a file apart from one put in its place or written since.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0, changed = 0; // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

bool stampOf(const char* path, FileStamp* stamp)
{
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                       st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    return true;
}

} // namespace

struct EarlyRead::State {
    std::string path;
    std::thread worker;
    bool over = false;
    // Written by the worker, read once it has ended.
    BOOL known = FALSE;
    bool unchanged = false; // the same file before and after the read
    FileStamp stamp;
    PictureRead read;
    ReadResult result = ReadResult::unknown;

    void finish()
    {
        if (worker.joinable()) worker.join();
    }
    void drop()
    {
        if (read.picture) KBLDeleteImage(read.picture);
        read = PictureRead{};
    }
};

EarlyRead::EarlyRead(std::string path, Reader reader) : m(std::make_unique<State>())
{
    m->path = std::move(path);
    if (!reader)
        reader = [](const char* file, PictureRead* read, ReadResult* result) {
            return ReadBitmapFile(file, nullptr, read, result);
        };
    State* s = m.get();
    try {
        s->worker = std::thread([s, reader = std::move(reader)] {
            FileStamp before, after;
            if (!stampOf(s->path.c_str(), &before)) return;
            s->known = reader(s->path.c_str(), &s->read, &s->result);
            s->unchanged = stampOf(s->path.c_str(), &after) && after == before;
            s->stamp = before;
        });
    } catch (const std::system_error&) {
        s->over = true; // no thread to be had: the document reads the file itself
    }
}

EarlyRead::~EarlyRead()
{
    m->finish();
    m->drop();
}

BOOL EarlyRead::Take(const char* path, PictureRead* read, ReadResult* result)
{
    if (m->over) return FALSE;
    m->over = true;
    m->finish();
    FileStamp now;
    if (!m->known || !m->unchanged || !stampOf(path, &now) || !(now == m->stamp)) {
        m->drop();
        return FALSE;
    }
    *read = std::exchange(m->read, PictureRead{});
    *result = m->result;
    return TRUE;
}

std::string EarlyReadPath(int argc, char** argv)
{
    if (argc != 2 || !argv[1] || !argv[1][0] || argv[1][0] == '-') return std::string();
    struct stat st {};
    if (::stat(argv[1], &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    return argv[1];
}

namespace {

// Never destroyed with the program's statics: a program that ends before its
// start is over leaves the thread be instead of waiting for it.
EarlyRead*& programRead()
{
    static EarlyRead* read = nullptr;
    return read;
}

} // namespace

void StartEarlyRead(int argc, char** argv)
{
    const std::string path = EarlyReadPath(argc, argv);
    if (path.empty() || programRead()) return;
    programRead() = new EarlyRead(path);
}

BOOL TakeEarlyRead(const char* path, PictureRead* read, ReadResult* result)
{
    return programRead() ? programRead()->Take(path, read, result) : FALSE;
}

void EndEarlyRead()
{
    delete std::exchange(programRead(), nullptr);
}

} // namespace kpv
