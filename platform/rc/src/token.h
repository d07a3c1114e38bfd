// The tokens of the scripts.
#pragma once

#include "diagnostics.h"
#include "text.h"

#include <cstdint>
#include <string>

namespace kvrc {

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier, punctuator, or the string's bytes
    std::uint32_t value = 0;
    bool isLong = false; // number with an L suffix
    bool wide = false;   // L"..."
    Loc loc;
};

inline bool isPunct(const Token& t, const char* p)
{
    return t.kind == Tok::Punct && t.text == p;
}

inline bool isKeyword(const Token& t, const char* kw)
{
    return t.kind == Tok::Ident && iequals(t.text, kw);
}

} // namespace kvrc
