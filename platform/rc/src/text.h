// The text helpers of the compiler: UTF-8 checks and conversion, ASCII case
// and the character classes of the scripts' tokens.
#pragma once

#include <string>

namespace kvrc {

bool validUtf8(const std::string& s);
void appendUtf8(std::string& out, char32_t cp);
// UTF-16LE bytes of valid UTF-8 text.
std::string utf16le(const std::string& s);
std::string upper(std::string s);
bool iequals(const std::string& a, const char* b);
bool isIdentStart(char c);
bool isIdentChar(char c);
int hexValue(char c);

} // namespace kvrc
