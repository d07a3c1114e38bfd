// Resource strings in tests: every string id loads as "<id>", so a test
// sees which strings a text is made of.
#pragma once

#include <string>

#include "barcode/bc_common.h"

namespace bcuitest {

inline bool NumberedString(UINT id, std::string* out)
{
    *out = "<" + std::to_string(id) + ">";
    return true;
}

inline std::string S(UINT id)
{
    return "<" + std::to_string(id) + ">";
}

// Installs the numbered strings for the test's lifetime.
struct NumberedStrings {
    NumberedStrings() { SetBarCodeStringLoader(NumberedString); }
    ~NumberedStrings() { SetBarCodeStringLoader(nullptr); }
};

} // namespace bcuitest
