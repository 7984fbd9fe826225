#include "framework/random.hpp"

#include <sys/random.h>

#include <vector>

namespace quillmoor::framework {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = ::getrandom(drawn.data() + filled, bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char byte : drawn) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace quillmoor::framework
