// Internal model of printer DCs: the print job behind a printer DC and the
// PostScript it takes through PASSTHROUGH.
#pragma once

#include "dc_state.h"
#include "win/printer.h"

#include <QPainterPath>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kvgdi::printing {

// The job of a printer DC, when the DC is one (else null).
class PrinterJob;
PrinterJob* jobOf(const Dc& dc);
// PASSTHROUGH text for a printer DC's job; the bytes taken.
int passThrough(Dc& dc, const char* text, size_t n);
// A device name that prints into that PDF file.
bool isPdfName(const char* s);
// A destination tests installed (printer_catalog.cpp): TRUE with the PDF
// file its jobs go to.
bool testPrinterSpool(const char* name, std::string& spoolPdf);

// The PostScript that PASSTHROUGH takes: comment lines and the clip operators,
// in device pixels. Everything else is skipped.
class PostScriptClip {
public:
    void feed(const char* text, size_t n, std::vector<std::string>& comments);
    // The clip the operators built, or null for none.
    const QPainterPath* clip() const { return clip_ ? &*clip_ : nullptr; }
    // Grows each time the clip changes.
    unsigned generation() const { return generation_; }
    void reset();

private:
    void op(const std::string& name);
    std::vector<double> operands_;
    QPainterPath path_;
    size_t pathPoints_ = 0;
    std::optional<QPainterPath> clip_;
    std::vector<std::optional<QPainterPath>> saved_;
    unsigned generation_ = 0;
};

} // namespace kvgdi::printing
