// The window-free rules of the export-bitmap dialog: the capability table,
// the record's normalisation, the linking of pixel size and resolution and
// the size texts.
#pragma once

#include "kmf/records/file_dialogs.h"

#include <cstdint>
#include <string>

namespace filedlg {

// Four bytes, one per depth 1, 4, 8 and 24 bits (lowest first); a byte's
// bits are the compress values that depth allows.
uint32_t ExportCapability(int formatCode);
// The byte of a depth (any depth but 1, 4 and 8 counts as 24).
int CapabilityByte(uint32_t word, int bpp);

// Flags to 0 or 1, the extent ordered, the tab and the depth made valid.
void NormaliseExportRecord(tagEXPORTBMP& rec);

// Pixel size and resolution from each other over the extent (hundredths of
// a millimetre). An empty extent or a zero size leaves the values alone.
void LinkByResolution(tagEXPORTBMP& rec);
void LinkBySize(tagEXPORTBMP& rec, bool widthLeads);

// Rows padded to 32 bits, in 64 bits: a large picture's count never wraps.
int64_t ExportByteCount(int sizeX, int sizeY, int bpp);
// "1.0 kB", "2.86 MB"...; below 1000 "<n> " and the unit word.
std::string FormatFileSize(int64_t n, const std::string& bytesWord);
// "3 000 000 bytes".
std::string FormatByteCount(int64_t n, const std::string& bytesWord);

} // namespace filedlg
