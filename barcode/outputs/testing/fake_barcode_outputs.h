// The recording outputs: every call is kept with the code's extent, bar
// count and colours at the time of the call; the answers are scripted.
#pragma once

#include "barcode/bc_outputs_testing.h"

#include <string>
#include <vector>

struct FakeBarCodeOutputCall {
    std::string entry; // "copy", "export", "render" or "print"
    RECT extent{};
    INT barCount = 0;
    COLORREF barColor = 0;
    std::string label;
    BOOL flags[5] = {}; // copy: drawing, WMF, EMF, bitmap, text as curves; export: text as curves, flag
    INT dpi = 0;
    BOOL antiAlias = 0;
    std::string path;
    HDC printer = nullptr;
};

class FakeBarCodeOutputs : public IBarCodeOutputs {
public:
    // Installs itself for its lifetime.
    FakeBarCodeOutputs();
    ~FakeBarCodeOutputs() override;

    BOOL CopyToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap, BOOL textAsCurves,
                         INT bitmapDpi) override;
    BOOL ExportToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path) override;
    HANDLE RenderBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias) override;
    BOOL Print(const BarCodeResult* result, HDC printer) override;

    std::vector<FakeBarCodeOutputCall> calls;
    BOOL answer = 1;               // of copy, export and print
    HANDLE bitmapAnswer = nullptr; // of render

private:
    FakeBarCodeOutputCall& Record(const char* entry, const BarCodeResult* result);
    IBarCodeOutputs* m_previous;
};
