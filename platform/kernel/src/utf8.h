// UTF-8 text (codepage.cpp).
#pragma once

#include <string>

namespace kv {

// UTF-8 helpers; invalid bytes decode to U+FFFD.
std::string foldCase(const std::string& s);
std::u32string decodeUtf8(const std::string& s);
void appendUtf8(std::string& out, char32_t c);

} // namespace kv
