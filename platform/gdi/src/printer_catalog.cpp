// The print destinations: CUPS queues as Qt Print Support lists them, their
// copies limits and addresses from the CUPS server (cups_queues.h), and the entries tests
// install beside them.
#include "cups_queues.h"
#include "printer_internal.h"
#include "win/errors.h"
#include "win/gdi_testing.h"
#include "win/printer.h"

#include <QPrinterInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50
#endif

namespace kvgdi::printing {

namespace catalog_detail {

// Holds its own copies of the strings, so the caller's buffers may go away once
// kvGdiSetTestPrinters returns.
struct TestPrinter {
    std::string name, type, location, comment, spoolPdf;
    int maxCopies = 1;
};

// Guards gTestPrinters. Each function here that reads or replaces the list holds it while doing
// so.
std::mutex gTestMutex;
std::vector<TestPrinter> gTestPrinters;

// Building a std::string from a null pointer is undefined, so an absent text becomes an empty one.
std::string str(const char* s)
{
    return s ? std::string(s) : std::string();
}

// N is deduced from the array, so the limit follows the field's declared size. Longer text is cut
// to N - 1 bytes and still ends in a zero.
template <size_t N>
void put(CHAR (&field)[N], const std::string& s)
{
    std::snprintf(field, N, "%s", s.c_str());
}

const char* stateText(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Idle: return "Ready";
    case QPrinter::Active: return "Printing";
    case QPrinter::Aborted: return "Stopped";
    default: return "Error";
    }
}

} // namespace catalog_detail
using namespace catalog_detail;

// An entry without a PDF file still returns true, with spoolPdf empty; on false spoolPdf is left
// as it was. The name must not be null.
bool testPrinterSpool(const char* name, std::string& spoolPdf)
{
    std::lock_guard<std::mutex> lock(gTestMutex);
    for (const TestPrinter& p : gTestPrinters)
        if (p.name == name) {
            spoolPdf = p.spoolPdf;
            return true;
        }
    return false;
}

} // namespace kvgdi::printing

using namespace kvgdi::printing;

KV_EXTERN_C
{
    KV_EXPORT INT WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR, const DEVMODEA*)
    {
        if (!device || !*device) {
            ::SetLastError(ERROR_INVALID_PRINTER_NAME);
            return -1;
        }
        if (capability != DC_COPIES) {
            ::SetLastError(ERROR_NOT_SUPPORTED);
            return -1;
        }
        {
            // Installed entries come first, so one hides a real queue of the same name. The lock
            // ends with this block and is not held during the Qt and CUPS queries.
            std::lock_guard<std::mutex> lock(gTestMutex);
            for (const TestPrinter& p : gTestPrinters)
                if (p.name == device) return p.maxCopies;
        }
        // Must come before the queue lookup, which would report a PDF file name as an invalid
        // printer.
        if (isPdfName(device)) return 1;
        if (QPrinterInfo::printerInfo(QString::fromLocal8Bit(device)).isNull()) {
            ::SetLastError(ERROR_INVALID_PRINTER_NAME);
            return -1;
        }
        return cupsCopies(device);
    }

    KV_EXPORT INT kvGdiEnumPrinters(KVPRINTERINFO * list, INT count)
    {
        // Everything is gathered before copying, since the return value is the full count even
        // when the list is null or too short.
        std::vector<KVPRINTERINFO> all;
        const QString fallback = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
            KVPRINTERINFO e{};
            const std::string name = info.printerName().toStdString();
            put(e.name, name);
            put(e.port, cupsPort(name.c_str()));
            put(e.type, info.makeAndModel().toStdString());
            put(e.location, info.location().toStdString());
            put(e.comment, info.description().toStdString());
            put(e.status, stateText(info.state()));
            e.isDefault = info.isDefault() || info.printerName() == fallback;
            all.push_back(e);
        }
        {
            std::lock_guard<std::mutex> lock(gTestMutex);
            for (const TestPrinter& p : gTestPrinters) {
                // Zeroed first, so port stays empty and isDefault stays false for a test entry.
                KVPRINTERINFO e{};
                put(e.name, p.name);
                put(e.type, p.type);
                put(e.location, p.location);
                put(e.comment, p.comment);
                put(e.status, "Ready");
                all.push_back(e);
            }
        }
        // With five destinations and a count of 2, two entries are written and 5 is returned. A
        // null list only asks for the number.
        if (list)
            for (INT i = 0; i < count && i < static_cast<INT>(all.size()); ++i) list[i] = all[i];
        return static_cast<INT>(all.size());
    }

    KV_EXPORT void kvGdiSetTestPrinters(const KVTESTPRINTER* printers, INT count)
    {
        std::vector<TestPrinter> entries;
        // A null array skips the loop, so the installed list ends up empty.
        for (INT i = 0; printers && i < count; ++i) {
            const KVTESTPRINTER& p = printers[i];
            // DeviceCapabilitiesA refuses empty names, so such an entry could not be asked for.
            if (!p.name || !*p.name) continue;
            entries.push_back(TestPrinter{p.name, str(p.type), str(p.location), str(p.comment), str(p.spoolPdf),
                                          std::max(1, p.maxCopies)});
        }
        // The new list is built before locking and replaces the old one whole; nothing is
        // appended.
        std::lock_guard<std::mutex> lock(gTestMutex);
        gTestPrinters = std::move(entries);
    }
}
