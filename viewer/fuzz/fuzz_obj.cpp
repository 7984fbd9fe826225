// The OBJ reader: the input up to a line "#mtl" is the OBJ file, the rest its library "m.mtl".
#include <string>
#include <vector>

#include "formats/readers.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = viewer::asText(viewer::ByteView(data, size));
  size_t split = input.find("\n#mtl\n");
  std::string_view obj = input.substr(0, split);
  std::string_view mtl = split == std::string_view::npos ? "" : input.substr(split + 6);
  viewer::FileList files;
  files.add("f.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
  files.add("m.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
  return fuzzReader([&] { return viewer::readObj(files, "f.obj"); });
}
