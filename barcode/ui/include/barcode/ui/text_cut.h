// Texts cut to a number of bytes without splitting a character: the
// designer's names and file names are UTF-8, and a name cut inside a letter
// (a Cyrillic or CJK one of two to four bytes) is not text any more.
#pragma once

#include <cstddef>
#include <string>

// Cuts text to at most limit bytes, before the character that would not fit.
void CutToBytes(std::string* text, size_t limit);
