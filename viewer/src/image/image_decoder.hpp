#pragma once
// PNG, JPEG and WebP textures, decoded to 8-bit RGBA once their declared size is known to be
// within bounds.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/bytes.hpp"

namespace viewer {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width × height × 4, rows top to bottom
};

inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = 67108864;

// `name` is the image's name in the model, used in the failure texts.
Image decodeImage(ByteView bytes, std::string_view name);

}  // namespace viewer
