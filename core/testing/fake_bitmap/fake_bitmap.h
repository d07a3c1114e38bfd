// Test fake of the bitmap library operations that kbl32c does not offer yet
// (kmf/internal/text/bitmap_services.h), installed into KMF40 through
// KmfInstallBitmapServices. A copy is a real image of kbl32c (so that deleting
// it works); the comparison looks at size, depth, palette and pixels unless
// the test sets the answer.
#pragma once

#include "kmf/internal/text/bitmap_services.h"

namespace kmf_fake_bitmap {

struct Log {
    int copies = 0;          // KBLCreateImageFrom calls
    int lastCopyFlag = -1;   // its flag argument
    short lastCopied = 0;    // the handle copied last
    int compares = 0;        // KBLCompareImages calls
    bool failCopies = false; // KBLCreateImageFrom answers 0
    int compareAnswer = -1;  // -1: compare the images; else the answer
};

// Installs the fake table; Uninstall puts back the library's defaults.
void Install();
void Uninstall();
Log& GetLog();
void ResetLog();

} // namespace kmf_fake_bitmap
