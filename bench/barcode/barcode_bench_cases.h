// The bar-code rows' cases: each code type generated with the dialog's
// default settings, without a canvas (the document path), for short and for
// dialog-limit data. Shared by our rows and the peer's.
#pragma once

#include <string>

#include <barcode/engine.h>

namespace barcode_bench {

BarCodeResult* Generate(INT type, const std::string& data);
// The row's data: short, or as long as the dialog takes (255 characters).
std::string Data(INT type, bool longest);

} // namespace barcode_bench
