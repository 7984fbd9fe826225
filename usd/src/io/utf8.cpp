/*
 * Steps through bytes as UTF-8, either to accept or refuse the whole text or to repair it. Both
 * public functions rely on one decoder, which gives the length of the sequence at a position, or 0
 * if none is well-formed there. The check stops at the first 0, while the repair writes a
 * replacement and carries on.
 */
#include "io/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace usd {
namespace {

// Length of the well-formed sequence at p[i], or 0.
size_t sequenceLength(const uint8_t* p, size_t n, size_t i) {
  uint8_t c = p[i];
  if (c < 0x80) return 1;
  size_t len;
  uint32_t min;
  uint32_t cp;
  if ((c & 0xe0) == 0xc0) {
    len = 2, min = 0x80, cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    len = 3, min = 0x800, cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (n - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (p[i + k] & 0x3f);
  }
  // Comparing with the least value for the length catches overlong forms: C0 80 decodes to 0,
  // below 0x80, and is refused.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    // Runs of ASCII, eight bytes at a time.
    uint64_t word;
    while (i + 8 <= s.size() && (std::memcpy(&word, p + i, 8), !(word & 0x8080808080808080ull)))
      i += 8;
    if (i == s.size()) break;
    size_t len = sequenceLength(p, s.size(), i);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string withReplacementCharacters(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = sequenceLength(p, s.size(), i);
    if (len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte lets decoding resume at the next possible start; a cut-off E2 82 at
      // the end gives two replacements.
      ++i;
    }
  }
  return out;
}

}  // namespace usd
