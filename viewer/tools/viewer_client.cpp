// A client of the viewer's registered messages for the acceptance scenarios:
// it claims a viewer started with /X over the session bus and sends what
// its standard input asks, one request a line, answering each with a line:
//   find | connect | disconnect | show <n> | open <path> |
//   slides <noLimit> <delay> <repeat> <names> <path>... | exit
// At the end of its input it leaves without disconnecting.
#include "win/bus_messages.h"
#include "win/user.h"
#include "win/user_remote.h"

#include <QCoreApplication>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

LRESULT send(HWND viewer, const char* message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(viewer, ::RegisterWindowMessageA(message), wParam, lParam);
}

LRESULT sendBlock(HWND viewer, const char* message, const std::vector<BYTE>& block)
{
    KvOAData data;
    data.data = block.data();
    data.size = UINT(block.size());
    return send(viewer, message, 0, reinterpret_cast<LPARAM>(&data));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    HWND viewer = nullptr;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        LRESULT result = 0;
        if (verb == "find") {
            viewer = FindServerWindow("Kavren Viewer");
            result = viewer ? 1 : 0;
        } else if (!viewer) {
            result = -1;
        } else if (verb == "connect" || verb == "disconnect") {
            result = send(viewer, "KavrenViewerOAOLEConnect", verb == "connect" ? 1 : 0, 1);
        } else if (verb == "show") {
            int show = 5;
            in >> show;
            result = send(viewer, "KavrenViewerOAShowWindowApp", WPARAM(show), 0);
        } else if (verb == "open") {
            std::string path;
            std::getline(in >> std::ws, path);
            result = sendBlock(viewer, "KavrenViewerOAFileOpen", KvOAMakeString(path));
        } else if (verb == "slides") {
            KvOASlideShowBlock show;
            in >> show.noLimit >> show.delay >> show.repeat >> show.showNames;
            for (std::string name; in >> name;) show.names.push_back(name);
            result = sendBlock(viewer, "KavrenViewerOADoSlideShow", KvOAMakeSlideShowBlock(show));
        } else if (verb == "exit") {
            result = send(viewer, "KavrenViewerOAExitApp", 0, 0);
        }
        std::cout << result << std::endl;
    }
    return 0;
}
