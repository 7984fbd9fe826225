/*
 * Draws bytes from the operating system's generator and spells them as hex. random_hex sizes a
 * buffer, has the platform's fill function fill it, and converts it only after that succeeded, so
 * an error never comes with partial text. The fill functions take the system call as a parameter
 * and turn its way of failing into a Result.
 */
#include "framework/random.hpp"

#ifdef _WIN32
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quillmoor::framework {

Result<void> fill_with_getrandom(std::span<unsigned char> buffer, const GetRandomCall& call) {
  std::size_t filled = 0;
  // A call may give fewer bytes than asked: with 32 wanted and 20 given, the next call asks for 12
  // at offset 20.
  while (filled < buffer.size()) {
    // Cleared so that a value left by earlier code is not reported as this call's failure.
    errno = 0;
    const long got = call(buffer.data() + filled, buffer.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // ENOSYS, EPERM from a sandbox, or a call that gives nothing: asking again changes nothing.
      const int code = got < 0 ? errno : 0;
      return make_error(fmt::format("the system's random generator failed: {}",
                                    code != 0 ? std::strerror(code) : "it gave no bytes"));
    }
  }
  return success();
}

Result<void> fill_with_gen_random(std::span<unsigned char> buffer, const GenRandomCall& call) {
  const long status = call(buffer.data(), static_cast<unsigned long>(buffer.size()));
  if (status != 0)
    return make_error(fmt::format("the system's random generator failed: status 0x{:08x}",
                                  static_cast<unsigned long>(status)));
  return success();
}

Result<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
#ifdef _WIN32
  auto filled = fill_with_gen_random(drawn, [](unsigned char* buffer, unsigned long length) {
    return static_cast<long>(
        BCryptGenRandom(nullptr, buffer, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
  });
#else
  auto filled = fill_with_getrandom(drawn, [](void* buffer, std::size_t length, unsigned flags) {
    return static_cast<long>(::getrandom(buffer, length, flags));
  });
#endif
  if (!filled) return make_error(filled.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char byte : drawn) {
    // High half first: 0xA7 becomes "a7".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace quillmoor::framework
