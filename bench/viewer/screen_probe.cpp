// Samples one pixel of the X screen every 20 ms and prints the time (ms from
// the start) and the colour whenever it changes, for the given seconds:
//   screen_probe <x> <y> <seconds>
// The slide-show script reads the changes of the slides' colour bands.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: screen_probe x y seconds\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window root = DefaultRootWindow(display);
    const auto start = std::chrono::steady_clock::now();
    unsigned long last = ~0ul;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - start).count();
        if (ms > seconds * 1000) break;
        if (XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            if (pixel != last) {
                std::printf("%.0f %06lx\n", ms, pixel & 0xFFFFFF);
                std::fflush(stdout);
                last = pixel;
            }
        }
        std::this_thread::sleep_until(now + std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
    return 0;
}
