#pragma once
// Layer files are told apart by extension: "usda" (text), "usdc" (binary), "usd" (either, told by
// content) and "usdz" (a package).
#include <string>
#include <string_view>

#include "layer/layer.hpp"

namespace usd {

// Lowercased extension of a file name or path, without the dot ("" when there is none).
std::string fileExtension(std::string_view fileName);
// True for the extensions of single layer files (not packages).
bool isLayerFileExtension(std::string_view extension);
// True for the extensions read as layers at all: single layer files and packages.
bool isReadableLayerExtension(std::string_view extension);
// Reads one layer file of the kind its extension names; throws ReadError.
Layer readLayerFile(std::string_view extension, std::string_view bytes, std::string_view location);

}  // namespace usd
