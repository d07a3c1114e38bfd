// The registry subkey of a list's user entry i: "<section>\\<i>".
#pragma once

#include "kmf/runtime/kstring.h"

#include <cstdio>

inline CKString IndexKey(const char* section, int i)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s\\%i", section, i);
    return CKString(key);
}
