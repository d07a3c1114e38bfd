// What the data object shares with the clipboard copy, the paste and their
// tests: the readers of a private block that came from outside, the file
// name a drop takes from text, and the format enumerator. Library-internal:
// the data exchange's folders and the fuzz target of clipboard data
// (through core/testing/internals).
#pragma once

#include "win/data_object.h"
#include "win/memory.h"

#include <string>

namespace kmf::exchange {

// The size (offset 56) and style flag (offset 44) of a private block;
// CLIPBRD_E_BAD_DATA for a block too short to hold them.
HRESULT ReadPrivateFields(HGLOBAL block, DWORD* size, DWORD* styleFlag);
// A new movable block with the block's first bytes: as many as it states,
// never more than it holds.
HRESULT CopyPrivateBlock(HGLOBAL block, HGLOBAL* out);
// The name a dropped file takes from the object's text, without its
// extension: no separators, "..", control characters or leading dots, at
// most 200 bytes (whole characters), a new GUID when nothing is left.
std::string DropFileName(const std::string& text);

// An enumerator over a copy of count formats, with one reference.
HRESULT CreateFormatEnumerator(const FORMATETC* formats, ULONG count, IEnumFORMATETC** out);

} // namespace kmf::exchange
