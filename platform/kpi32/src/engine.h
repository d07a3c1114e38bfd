// The filter engine behind the host: a module of its own (KPIEngine.dll),
// opened on the first call that needs it, so that a program linking the host
// maps the interpreter and its image, GIS, DICOM and PDF stacks only when a
// filter list is read or a filter runs.
#pragma once

extern "C" {

// The first image of a finished run, planar floats.
struct KPIEngineImage {
    unsigned width, height, depth, spectrum;
    const float* data;
};

typedef void (*KPIENGINEOUTPROC)(void* holder, const KPIEngineImage* out);

// 1 when the interpreter reads definitions without error.
typedef int (*KPIENGINEACCEPTSPROC)(const char* definitions);

// Runs line over one width x height image of three planes (red, green,
// blue); out sees the first resulting image (none when the run left no
// image). progress and abort are the interpreter's, read and set across
// threads. 0 on success, -1 when the run failed.
typedef int (*KPIENGINERUNPROC)(const char* line, const char* definitions, const float* planes, unsigned width,
                                unsigned height, float* progress, bool* abort, KPIENGINEOUTPROC out, void* holder);
}

namespace kpi {

// The engine's entry points, loaded once; null when the module or one of
// its entry points is missing.
struct Engine {
    KPIENGINEACCEPTSPROC accepts = nullptr;
    KPIENGINERUNPROC run = nullptr;
};
const Engine* LoadEngine();

} // namespace kpi
