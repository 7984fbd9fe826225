#pragma once
#include <string>
#include <string_view>

namespace usd {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string withReplacementCharacters(std::string_view bytes);

}  // namespace usd
