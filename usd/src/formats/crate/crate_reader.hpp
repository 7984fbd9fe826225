#pragma once
// Reads the binary form of a layer (.usdc, "crate" files).
#include <string_view>

#include "layer/layer.hpp"

namespace usd {

// Throws ReadError; every count and offset is checked against the bytes before use.
Layer readCrateLayer(std::string_view bytes, std::string_view location);

}  // namespace usd
