#pragma once
// A layer written as JSON: every spec by path with its fields sorted by name. Readers of the
// different file kinds are checked against each other through it.
#include <string>

#include "layer/layer.hpp"

namespace usd {

std::string dumpLayerJson(const Layer& layer);

}  // namespace usd
