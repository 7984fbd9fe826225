/*
 * Works out what kind of layer a name stands for and hands the bytes to the matching reader. The
 * predicates and readLayerFile compare exact lowercase text, so extensions should come from
 * fileExtension.
 */
#include "formats/layer_file.hpp"

#include <cctype>

#include "formats/crate/crate_format.hpp"
#include "formats/crate/crate_reader.hpp"
#include "formats/text/text_reader.hpp"
#include "io/errors.hpp"

namespace usd {

std::string fileExtension(std::string_view fileName) {
  // The dot is sought only after the last slash: "v1.2/scene" gives "", while "v1.2/Scene.USDA"
  // gives "usda".
  size_t slash = fileName.rfind('/');
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool isLayerFileExtension(std::string_view extension) {
  return extension == "usd" || extension == "usda" || extension == "usdc";
}

bool isReadableLayerExtension(std::string_view extension) {
  return isLayerFileExtension(extension) || extension == "usdz";
}

Layer readLayerFile(std::string_view extension, std::string_view bytes, std::string_view location) {
  if (extension == "usda") return readTextLayer(bytes, location);
  if (extension == "usdc") return readCrateLayer(bytes, location);
  if (extension == "usd") {
    std::string_view magic(crate::kMagic, sizeof crate::kMagic);
    // substr clamps to the bytes available, so input shorter than the magic compares unequal and
    // goes to the text reader.
    if (bytes.substr(0, magic.size()) == magic) return readCrateLayer(bytes, location);
    return readTextLayer(bytes, location);
  }
  throw ReadError("unsupported layer extension " + std::string(extension) +
                  " (expected usda/usdc/usd/usdz)");
}

}  // namespace usd
