#pragma once
// Writes any layer in the text form: layer metadata and sublayers, prims with their metadata and
// arcs, variant sets, attributes (defaults, samples, connections) and relationships. Reading the
// text back gives the same specs and fields.
#include <string>
#include <vector>

#include "layer/layer.hpp"

namespace usd::runtime {

struct LayerText {
  std::string text;
  std::vector<std::string> leftOut;  // fields the text form of this writer cannot carry
};

LayerText writeLayerUsda(const Layer& layer);

}  // namespace usd::runtime
