#include "image/image_decoder.hpp"

#include <fstream>
#include <iterator>

#include "test_support.hpp"

namespace viewer::testkit {
namespace {

std::string decodeError(const Bytes& bytes) {
  try {
    decodeImage(bytes, "tex.png");
    return "";
  } catch (const ModelError& error) {
    return error.what();
  }
}

Bytes fixture(const char* name) {
  std::ifstream in(std::string(VIEWER_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A PNG whose header claims a size; its pixel data is never reached.
Bytes pngClaiming(uint32_t width, uint32_t height) {
  Bytes bytes = png(1, 1);
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = uint8_t(width >> (24 - 8 * i));
    bytes[20 + i] = uint8_t(height >> (24 - 8 * i));
  }
  return bytes;
}

TEST(ImageDecoder, DecodesPngJpegAndWebpToRgba) {
  Image red = decodeImage(png(3, 2), "red.png");
  EXPECT_EQ(red.width, 3u);
  EXPECT_EQ(red.height, 2u);
  EXPECT_EQ(red.rgba.size(), 24u);
  EXPECT_EQ(red.rgba[0], 255);
  EXPECT_EQ(red.rgba[1], 0);
  Image grey = decodeImage(jpeg(8, 4), "grey.jpg");
  EXPECT_EQ(grey.width, 8u);
  EXPECT_NEAR(grey.rgba[0], 200, 3);
  EXPECT_EQ(grey.rgba[3], 255);
  Image webp = decodeImage(fixture("blue-2x2.webp"), "blue.webp");
  EXPECT_EQ(webp.width, 2u);
  EXPECT_EQ(webp.height, 2u);
  EXPECT_EQ(webp.rgba[2], 255);
  EXPECT_EQ(webp.rgba[0], 0);
}

TEST(ImageDecoder, RefusesOversizedImagesBeforeDecoding) {
  EXPECT_EQ(decodeError(pngClaiming(16385, 1)), "tex.png is too large an image (16385 × 1 px)");
  EXPECT_EQ(decodeError(pngClaiming(16384, 4097)),
            "tex.png is too large an image (16384 × 4097 px)");
  // 16,384 × 4,096 is within bounds: it fails only on its missing pixel data.
  EXPECT_NE(decodeError(pngClaiming(16384, 4096)).find("could not be decoded"), std::string::npos);
  EXPECT_EQ(decodeError(bytesOf("GIF89a")), "tex.png is not a PNG, JPEG or WebP image");
  Bytes broken = png(4, 4);
  broken.resize(broken.size() / 2);
  EXPECT_NE(decodeError(broken).find("tex.png could not be decoded"), std::string::npos);
}

TEST(ImageDecoder, RefusesAPngChunkLongerThanTheFile) {
  // The image data's chunk claims 1.5 GB in a file of a few dozen bytes.
  Bytes claiming = png(4, 3);
  size_t idat = 8 + 12 + 13;
  for (int i = 0; i < 4; ++i) claiming[idat + i] = uint8_t(0x5bffff15u >> (24 - 8 * i));
  EXPECT_EQ(decodeError(claiming),
            "tex.png could not be decoded: a PNG chunk runs past the file's end");
  // Bytes after the last chunk are no chunk of the image.
  Bytes trailing = png(4, 3);
  trailing.push_back(0xff);
  EXPECT_EQ(decodeImage(trailing, "tex.png").width, 4u);
}

}  // namespace
}  // namespace viewer::testkit
