#pragma once
// Turns the workspace's queued edits into a layer of `over`s on the scene they were made in.
#include "usda_writer.hpp"
#include "views.hpp"

namespace usd::runtime {

// `sublayer`: the scene's file as the output names it. Throws RequestError 400 for an edit that
// does not fit the scene (unknown prim or attribute, malformed values) or is not a known kind.
OverLayer editLayer(const OpenScene& scene, const std::string& sublayer, const Json& edits);

}  // namespace usd::runtime
