// The recording outputs.
#include "fake_barcode_outputs.h"

// Takes the currently installed outputs in the initialiser, before the body replaces them, so that
// the destructor can put them back. Several of these objects must go in the reverse order of their
// making.
FakeBarCodeOutputs::FakeBarCodeOutputs() : m_previous(GetBarCodeOutputs())
{
    SetBarCodeOutputs(this);
}

FakeBarCodeOutputs::~FakeBarCodeOutputs()
{
    SetBarCodeOutputs(m_previous);
}

// The result must not be null. The returned reference points into the calls vector, so the caller
// fills in its remaining fields at once: the next Record may move the storage.
FakeBarCodeOutputCall& FakeBarCodeOutputs::Record(const char* entry, const BarCodeResult* result)
{
    FakeBarCodeOutputCall c;
    c.entry = entry;
    c.extent = result->background;
    c.barCount = result->bars ? result->bars->nLines : 0;
    c.barColor = result->barColor;
    // A code without a label leaves the string empty, since a std::string cannot be assigned a
    // null pointer.
    if (result->label) c.label = result->label;
    calls.push_back(c);
    return calls.back();
}

BOOL FakeBarCodeOutputs::CopyToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                                         BOOL textAsCurves, INT bitmapDpi)
{
    FakeBarCodeOutputCall& c = Record("copy", result);
    const BOOL f[5] = {drawing, wmf, emf, bitmap, textAsCurves};
    for (int i = 0; i < 5; ++i) c.flags[i] = f[i];
    c.dpi = bitmapDpi;
    return answer;
}

BOOL FakeBarCodeOutputs::ExportToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path)
{
    FakeBarCodeOutputCall& c = Record("export", result);
    c.flags[0] = textAsCurves;
    c.flags[1] = flag;
    // The path is copied, so it must not be null.
    c.path = path;
    return answer;
}

HANDLE FakeBarCodeOutputs::RenderBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias)
{
    FakeBarCodeOutputCall& c = Record("render", result);
    c.dpi = dpi;
    c.antiAlias = antiAlias;
    return bitmapAnswer;
}

BOOL FakeBarCodeOutputs::Print(const BarCodeResult* result, HDC printer)
{
    FakeBarCodeOutputCall& c = Record("print", result);
    c.printer = printer;
    return answer;
}
