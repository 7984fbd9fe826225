#pragma once
// Reads the text form of a layer (.usda).
#include <string_view>

#include "layer/layer.hpp"

namespace usd {

// Throws ReadError with the location, line and column of the fault.
Layer readTextLayer(std::string_view text, std::string_view location);

}  // namespace usd
