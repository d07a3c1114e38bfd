// String resources of the language resource library, for CKString.
#pragma once

#include "win/types.h"

namespace kmf {

// LoadStringA on the resource library the start-up loaded: copies at most
// size - 1 characters of string id into buffer, terminates it and returns
// the characters copied; 0 when there is no such string.
int LoadResourceString(UINT id, char* buffer, int size);

} // namespace kmf
