// The glTF reader: input starting with the GLB magic is read as GLB, any other as glTF JSON.
#include <vector>

#include "formats/readers.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewer::ByteView bytes(data, size);
  bool binary = viewer::startsWith(bytes, "glTF");
  viewer::FileList files;
  files.add("f", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return fuzzReader([&] { return viewer::readGltf(files, "f", binary); });
}
