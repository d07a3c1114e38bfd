// What the style tests share: a private home and registry, the core library
// started as the drawing application starts it (its resources, the native
// filter), real documents, a bounded pump, screenshots and windows that
// receive drags as the desktop delivers them.
#pragma once

#include "galleries/style_values.h"

#include "win/unknwn.h"
#include "win/user.h"

#include <QMimeData>
#include <QPoint>

#include <string>
#include <vector>

namespace styletest {

const std::string& scratch();
// Starts everything once; false when the core did not start.
bool started();
void drain();
// A new document of the core with one reference; null when it cannot be made.
IUnknown* newDocument();
// A top-level window of the program.
HWND makeWindow();
// A drag's events as the desktop sends them to the window's widget: true
// when the widget took the drop as a copy (for Drop) or accepts the drag.
bool sendDrag(HWND window, int type, const QMimeData* mime, QPoint at = QPoint(20, 20));
bool saveScreenshot(const void* image, const char* name);
std::string screenshotDir();

using Bytes = std::vector<unsigned char>;
// A style block around records as the native filter frames them (length,
// record, padding to 4).
Bytes block(DWORD styleKind, const std::vector<Bytes>& records);
// A record made by one of the core's pack functions (two passes).
template <class Pack>
Bytes packed(Pack&& pack)
{
    const UINT size = pack(nullptr, 0);
    Bytes r(size);
    if (size) pack(r.data(), size);
    return r;
}
bool writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Message boxes answered with OK; what they said is kept.
struct Answerer {
    Answerer();
    ~Answerer();
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    std::vector<std::string> texts;
};

} // namespace styletest
