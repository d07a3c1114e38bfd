// The suite's file lists in their two forms: a NameList (zero-terminated
// strings one after the other, ended by an empty string) on the message side
// and a one-dimensional array of strings (lower bound 0) on the automation
// side. Failures are automation errors raised to the caller
// (AfxThrowOleDispatchException): 1001 not an array of strings, 1002 not one
// dimension (both described by string descriptionId of the resource library),
// 1003 a name that cannot be stored, 1004 out of memory.
#pragma once

#include "mfc/dispatch.h"

#include <cstddef>
#include <string>
#include <vector>

// The names of list (length bytes: the list ends at its first empty name or
// at its last byte, whichever comes first; a last name without its zero
// ends there) into *out, an array of BSTR. Returns the count; no names give
// the empty array. The caller clears *out once.
KV_MFC_API int NameListToVariant(const char* list, size_t length, VARIANT* out);

// buffer null: the size a buffer needs, the sum of (each name's UTF-8 length
// + 1) plus 10. Otherwise the names, each with its zero, then an empty one,
// into buffer of bufferSize bytes; returns the number of names, 0 when an
// element cannot be read or the names do not fit (the buffer then holds the
// terminator alone when it has room for it). An empty array, or one whose
// bounds cannot be read, gives no names.
KV_MFC_API size_t NameListFromArray(const VARIANT& list, char* buffer, size_t bufferSize, UINT descriptionId = 1109);

// The names NameListFromArray gives, one string each, with its errors.
KV_MFC_API std::vector<std::string> NamesFromArray(const VARIANT& list, UINT descriptionId = 1109);
