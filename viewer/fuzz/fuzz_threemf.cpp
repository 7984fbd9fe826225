// The threemf reader on arbitrary bytes.
#include "formats/readers.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzReader([&] { return viewer::readThreeMf(viewer::ByteView(data, size)); });
}
