#pragma once
// The composed scene as one layer: every composed prim with its type, specifier, metadata and
// properties (values, time samples in the scene's times, targets), the chosen variants' opinions
// kept, references, payloads and sublayers resolved away. Instances become plain copies.
#include <string>
#include <vector>

#include "asset_paths.hpp"
#include "compose/stage.hpp"
#include "layer/layer.hpp"

namespace usd::runtime {

struct FlatScene {
  Layer layer;
  std::vector<std::string> warnings;
};

// `under`: a prim whose subtree alone is kept, with the materials bound in it and the ancestors
// of both (which keep their own properties, so that everything stays placed as in the scene);
// empty for the whole scene.
FlatScene flattenStage(const Stage& stage, const std::string& under, const AssetRebase& rebase);

}  // namespace usd::runtime
