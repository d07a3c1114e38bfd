// KPIEngine.dll: the interpreter's two uses by the host, behind a plain C
// interface so that the host opens it only when it first needs it.
#include "engine.h"

#include <cstring>

#include <gmic.h>

// Builds an interpreter with the definitions and next to no work to do. Refused definitions raise
// an exception, which becomes 0 here, because none may cross the C interface.
extern "C" __attribute__((visibility("default"))) int KPIEngineAccepts(const char* definitions)
{
    try {
        gmic_list<float> images;
        gmic_list<char> names;
        gmic interpreter("network -1", images, names, definitions, false);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" __attribute__((visibility("default"))) int KPIEngineRun(const char* line, const char* definitions,
                                                                   const float* planes, unsigned width, unsigned height,
                                                                   float* progress, bool* abort, KPIENGINEOUTPROC out,
                                                                   void* holder)
{
    try {
        gmic_list<float> images;
        gmic_list<char> names;
        images.assign(1);
        images[0].assign(width, height, 1, 3);
        std::memcpy(images[0]._data, planes, sizeof(float) * width * height * 3);
        // The constructor itself runs the line, and on return images holds the results in place of
        // the input.
        gmic(line, images, names, definitions, true, progress, abort);
        if (images._width >= 1) {
            const gmic_image<float>& first = images[0];
            const KPIEngineImage image{first._width, first._height, first._depth, first._spectrum, first._data};
            // The image still belongs to this function, so the callback must copy what it wants
            // before it returns.
            out(holder, &image);
        }
        return 0;
    } catch (...) {
        // Partial results are dropped here; out was not reached if the interpreter threw.
        return -1;
    }
}
