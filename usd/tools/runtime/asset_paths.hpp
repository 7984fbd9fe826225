#pragma once
// Asset paths of a layer written somewhere else than the layer they came from: each is resolved
// where it was written and named again from the new place.
#include <functional>
#include <string>

#include "layer/layer.hpp"

namespace usd::runtime {

// An asset path as the output names it, from the location of the layer that wrote it and the
// path as written.
using AssetRebase = std::function<std::string(const std::string& anchor, const std::string& path)>;

// Names project files relative to the folder of `output` (a project path); packaged files keep
// their package-relative form, addresses outside the project stay absolute, and paths that do
// not resolve stay as written.
AssetRebase rebaseTo(const std::string& output);

// Asset-valued texts, time samples of them, sublayers, references and payloads.
void rebaseValue(Value& value, const std::string& anchor, const AssetRebase& rebase);
void rebaseLayer(Layer& layer, const std::string& anchor, const AssetRebase& rebase);

}  // namespace usd::runtime
