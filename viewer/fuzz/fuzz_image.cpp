// The image decoder (PNG, JPEG, WebP) on arbitrary bytes.
#include "fuzz_support.hpp"
#include "image/image_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    viewer::decodeImage(viewer::ByteView(data, size), "fuzz");
  } catch (const std::exception&) {
  }
  return 0;
}
