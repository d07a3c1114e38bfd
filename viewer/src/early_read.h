// The picture a command line names, read while the program starts.
//
// For a command line of one file, main starts reading that file as the
// document reads a bitmap, on a thread of its own, so that the decoding
// runs while the toolkit connects to the display and the window is made.
// The document's first read takes the picture when it names the same file,
// unchanged since; for any other file, a file the bitmap library does not
// know, or a file changed meanwhile, the document reads as it always does,
// with the same messages.
#pragma once

#include "picture_read.h"

#include <functional>
#include <memory>
#include <string>

namespace kpv {

class EarlyRead {
public:
    // Reads a file as ReadBitmapFile does (which it is unless told).
    using Reader = std::function<BOOL(const char* path, PictureRead* read, ReadResult* result)>;
    explicit EarlyRead(std::string path, Reader reader = Reader());
    // Waits for the read; a picture no one took is deleted.
    ~EarlyRead();
    EarlyRead(const EarlyRead&) = delete;
    EarlyRead& operator=(const EarlyRead&) = delete;

    // TRUE when path names the file read early, unchanged since, and the
    // bitmap library knew it: *read (then the caller's) and *result are the
    // early read's. Waits for the read to end. Once only: the early read is
    // over after the first call, whatever it answered.
    BOOL Take(const char* path, PictureRead* read, ReadResult* result);

private:
    struct State;
    std::unique_ptr<State> m;
};

// The file of a command line (argv as main has it) that names one existing
// file and nothing else; "" for any other command line.
std::string EarlyReadPath(int argc, char** argv);

// The program's early read: started by main when the command line names one
// file, taken by the document's first read (FALSE when none runs), ended
// once the start is over.
void StartEarlyRead(int argc, char** argv);
BOOL TakeEarlyRead(const char* path, PictureRead* read, ReadResult* result);
void EndEarlyRead();

} // namespace kpv
