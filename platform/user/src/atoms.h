// Registered names (atoms.cpp): atoms, and the folding of class and atom names.
#pragma once

#include "win/user.h"

#include <string>

namespace kvuser {

UINT addAtom(const char* name);
bool findAtom(const char* name, UINT* out);
std::string atomName(UINT atom);
inline bool isIntAtom(LPCSTR p)
{
    return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}
std::string foldName(const char* s);

} // namespace kvuser
