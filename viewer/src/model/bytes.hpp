#pragma once
// Byte views and little-endian reads. Every format the viewer reads is little-endian, and so are
// both targets it is built for.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace viewer {

static_assert(std::endian::native == std::endian::little);

using ByteView = std::span<const uint8_t>;

template <class T>
T readLittle(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

inline std::string_view asText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline bool startsWith(ByteView bytes, std::string_view prefix) {
  return asText(bytes).substr(0, prefix.size()) == prefix;
}

}  // namespace viewer
