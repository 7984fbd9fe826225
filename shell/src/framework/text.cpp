/*
 * Makes outside bytes valid UTF-8 and trims Unicode white space. decode_lossy comes first for
 * unchecked input, because the trimming functions decode code points without checking them.
 * Trimming copies nothing: the views returned point into the caller's text, which must outlive
 * them.
 */
#include "framework/text.hpp"

namespace quillmoor::framework {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `at` in valid UTF-8, and its length.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    length = 1;
    return byte;
  }
  length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 80 83 gives
  // 2, then 0x80, then 0x2003, which is white space.
  char32_t c = byte & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return c;
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    // Well-formed sequences per the Unicode table; a maximal invalid prefix becomes one U+FFFD.
    std::size_t length = 0;
    // Range of the second byte, narrowed below for four leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // No sequence starts with a stray continuation byte, C0, C1 or F5 to FF; each such byte is
    // replaced alone.
    if (length == 0) {
      text.append(kReplacement);
      ++at;
      continue;
    }
    std::size_t valid = 1;
    while (valid < length && at + valid < bytes.size()) {
      auto next = static_cast<unsigned char>(bytes[at + valid]);
      unsigned char lower = valid == 1 ? low : 0x80, upper = valid == 1 ? high : 0xBF;
      if (next < lower || next > upper) break;
      ++valid;
    }
    if (valid == length) {
      text.append(bytes.substr(at, length));
    } else {
      text.append(kReplacement);
    }
    // The byte that broke a sequence is not consumed. E2 82 41 has two valid bytes, so it becomes
    // one U+FFFD and then "A".
    at += valid;
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    // Steps back over continuation bytes to the lead byte of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, start, length))) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, 0, length))) break;
    text.remove_prefix(length);
  }
  return text;
}

}  // namespace quillmoor::framework
