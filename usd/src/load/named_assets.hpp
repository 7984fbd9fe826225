#pragma once
// Dependency discovery: the asset paths of the layers one layer names (sublayers, references and
// payloads), following only the variants this layer selects.
#include <string>
#include <vector>

#include "layer/layer.hpp"

namespace usd {

// In the order met: sublayers first, then arcs of prims by path. Unresolved and may repeat.
std::vector<std::string> namedLayerAssets(const Layer& layer);

}  // namespace usd
