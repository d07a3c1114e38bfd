// The file a print to a file writes: the one the print dialog named.
#include "print_file.h"

#include <gtest/gtest.h>

using namespace kpv;

TEST(PrintFile, TheFileNamedInThePrintDialogIsTheOneWritten)
{
    struct Case {
        const char* driver;
        const char* device;
        const char* file;
    } cases[] = {
        {"PDF", "/home/p/Documents/photo.pdf", "/home/p/Documents/photo.pdf"},
        {"PDF", "/home/p/out", "/home/p/out"},
        {"PDF", "report.PDF", "report.PDF"},
        {"PDF", "PDF file", ""}, // the list's PDF entry: a file not named yet
        {"PDF", "", ""},
        {"CUPS", "/printers/office.pdf", ""}, // a printer, whatever its name
    };
    for (const Case& c : cases) EXPECT_EQ(NamedOutputFile(c.driver, c.device), c.file) << c.device;
}
