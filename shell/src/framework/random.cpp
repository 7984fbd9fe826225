#include "framework/random.hpp"

#ifdef _WIN32
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <vector>

namespace quillmoor::framework {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
#ifdef _WIN32
  // The system's preferred generator; it does not fail for a valid buffer.
  (void)BCryptGenRandom(nullptr, drawn.data(), static_cast<ULONG>(bytes),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
#else
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = ::getrandom(drawn.data() + filled, bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
#endif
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
