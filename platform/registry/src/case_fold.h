// The case folding of key and value names.
#pragma once

#include <string>
#include <string_view>

namespace kvregistry {

// Upper-cases UTF-8 text code point by code point; bytes that are not valid
// UTF-8 pass through unchanged.
std::string fold(std::string_view s);

} // namespace kvregistry
