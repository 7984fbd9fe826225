#pragma once
// Writes a layer in the binary form (version 0.8.0). A test tool: it makes the binary fixtures
// that the reader is checked against, without any other USD implementation.
#include <string>

#include "layer/layer.hpp"

namespace usd::tools {

std::string writeCrateLayer(const Layer& layer);

// The coding the reader undoes, exposed for hand-checked tests.
std::string fastCompress(std::string_view data);
template <class Int>
std::string encodeInts(const std::vector<Int>& values);

}  // namespace usd::tools
