#pragma once
// A converted glTF model in the USD text form: one Xform per node under `/Model`, a Mesh per part
// bound to a UsdPreviewSurface material under `/Model/Materials`.
#include <string>

#include "gltf_model.hpp"

namespace usd::runtime {

std::string writeModelUsda(const GltfModel& model);

}  // namespace usd::runtime
