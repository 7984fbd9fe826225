#pragma once

#include <cstddef>
#include <string>

namespace quillmoor::framework {

// `bytes` bytes from the operating system's secure generator, as lowercase hex (two digits each).
std::string random_hex(std::size_t bytes);

}  // namespace quillmoor::framework
