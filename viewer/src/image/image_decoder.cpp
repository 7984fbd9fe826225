#include "image/image_decoder.hpp"

#include <climits>
#include <memory>
#include <string>

#include "model/model_error.hpp"
#include "stb_image.h"
#include "webp/decode.h"

namespace viewer {

namespace {

enum class Kind { Png, Jpeg, Webp, Unknown };

Kind kindOf(ByteView bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return Kind::Png;
  if (startsWith(bytes, "\xff\xd8\xff")) return Kind::Jpeg;
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && asText(bytes).substr(8, 4) == "WEBP")
    return Kind::Webp;
  return Kind::Unknown;
}

void checkSize(uint64_t width, uint64_t height, std::string_view name) {
  if (width == 0 || height == 0)
    throw ModelError(std::string(name) + " is an image without pixels");
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
    throw ModelError(std::string(name) + " is too large an image (" + std::to_string(width) +
                     " × " + std::to_string(height) + " px)");
}

// stb_image builds each JPEG Huffman table into room for 256 codes without checking that the
// table's code counts stay within it. Every possible table definition (each FF C4 marker, read the
// way stb reads one) is checked first; a count can only be over 256 in a corrupt file.
bool jpegTablesFit(ByteView bytes) {
  auto at = [&](size_t i) -> int { return i < bytes.size() ? bytes[i] : 0; };
  for (size_t marker = 0; marker + 1 < bytes.size(); ++marker) {
    if (bytes[marker] != 0xFF || bytes[marker + 1] != 0xC4) continue;
    long remaining = (at(marker + 2) << 8 | at(marker + 3)) - 2;
    size_t table = marker + 4;
    while (remaining > 0 && table < bytes.size()) {
      int kind = at(table);
      if ((kind >> 4) > 1 || (kind & 15) > 3) break;  // stb stops at this table
      long codes = 0;
      for (size_t i = 1; i <= 16; ++i) codes += at(table + i);
      if (codes > 256) return false;
      table += 17 + static_cast<size_t>(codes);
      remaining -= 17 + codes;
    }
  }
  return true;
}

// stb_image makes room for a PNG's image data as each chunk's length says before it reads the
// data, so a corrupt length asks for up to 4 GiB. Every chunk up to IEND must lie within the file.
bool pngChunksFit(ByteView bytes) {
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    uint64_t length = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 |
                      uint64_t(bytes[at + 2]) << 8 | uint64_t(bytes[at + 3]);
    uint64_t end = at + 12 + length;
    if (end > bytes.size()) return false;
    if (asText(bytes).substr(at + 4, 4) == "IEND") break;
    at = static_cast<size_t>(end);
  }
  return true;
}

Image decodeWithStb(ByteView bytes, std::string_view name) {
  if (kindOf(bytes) == Kind::Jpeg && !jpegTablesFit(bytes))
    throw ModelError(std::string(name) + " could not be decoded: a corrupt JPEG Huffman table");
  if (kindOf(bytes) == Kind::Png && !pngChunksFit(bytes))
    throw ModelError(std::string(name) +
                     " could not be decoded: a PNG chunk runs past the file's end");
  int width = 0, height = 0, channels = 0;
  int size = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels))
    throw ModelError(std::string(name) + " could not be decoded: " + stbi_failure_reason());
  checkSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name);
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), stbi_image_free);
  if (!pixels)
    throw ModelError(std::string(name) + " could not be decoded: " + stbi_failure_reason());
  Image image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  image.rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
  return image;
}

Image decodeWebp(ByteView bytes, std::string_view name) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
    throw ModelError(std::string(name) + " could not be decoded: not a valid WebP image");
  checkSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name);
  Image image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  image.rgba.resize(size_t(width) * size_t(height) * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.rgba.data(), image.rgba.size(),
                          width * 4))
    throw ModelError(std::string(name) + " could not be decoded: the WebP data is corrupt");
  return image;
}

}  // namespace

Image decodeImage(ByteView bytes, std::string_view name) {
  if (bytes.size() > INT_MAX) throw ModelError(std::string(name) + " is too large an image file");
  switch (kindOf(bytes)) {
    case Kind::Png:
    case Kind::Jpeg:
      return decodeWithStb(bytes, name);
    case Kind::Webp:
      return decodeWebp(bytes, name);
    case Kind::Unknown:
      break;
  }
  throw ModelError(std::string(name) + " is not a PNG, JPEG or WebP image");
}

}  // namespace viewer
