#pragma once

#include <string>
#include <string_view>

// Text read from outside the shell (a child's output, for instance).
namespace quillmoor::framework {

// Decodes bytes as UTF-8, each invalid sequence becoming U+FFFD.
std::string decode_lossy(std::string_view bytes);
// Unicode white space off both ends / off the end. The text must be valid UTF-8.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace quillmoor::framework
