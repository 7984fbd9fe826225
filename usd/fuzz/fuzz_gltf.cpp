// glTF models converted to USD: the input's first byte is "B" for the binary container, else the
// rest is JSON text; buffers named outside the file are missing. Whatever converts must
// write text our own reader reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/text/text_reader.hpp"
#include "gltf_model.hpp"
#include "io/errors.hpp"
#include "model_usda.hpp"
#include "project_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool binary = data[0] == 'B';
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  usd::runtime::GltfModel model;
  try {
    model =
        usd::runtime::readGltfModel(bytes, binary, [](const std::string&) { return std::nullopt; });
  } catch (const usd::runtime::RequestError& e) {
    if (e.status != 422) std::abort();
    return 0;
  }
  try {
    usd::readTextLayer(usd::runtime::writeModelUsda(model), "model.usda");
  } catch (const usd::ReadError&) {
    std::abort();  // the converted text must read back
  }
  return 0;
}
