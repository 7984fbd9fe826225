#pragma once
// A layer stack: a root layer and its sublayers, strongest first, with every spec of every layer
// indexed by path so that composition finds a site's opinions with one lookup.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compose/diagnostics.hpp"
#include "compose/layer_source.hpp"
#include "compose/time_offset.hpp"
#include "layer/layer.hpp"

namespace usd {

struct StackLayer {
  std::shared_ptr<const Layer> layer;
  std::string anchor;  // where its asset paths resolve from
  TimeOffset toStack;  // its times to the stack root's times
};

// One layer's spec at a path.
struct StackSpec {
  uint32_t layer;  // index in the stack's layers
  const Spec* spec;
};

class LayerStack {
 public:
  // Reads the root and its sublayers; missing and cyclic sublayers become diagnostics (or, when
  // fetching could help, needed layers of the source).
  static std::unique_ptr<LayerStack> build(LayerSource& source, const FoundLayer& root,
                                           const std::string& location, Diagnostics& diagnostics);

  const std::string& location() const { return location_; }
  const std::vector<StackLayer>& layers() const { return layers_; }
  const Layer& rootLayer() const { return *layers_.front().layer; }
  // The specs at a path, strongest first; null when no layer has one.
  const std::vector<StackSpec>* specs(std::string_view path) const {
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &it->second;
  }

 private:
  std::string location_;
  std::vector<StackLayer> layers_;
  std::unordered_map<std::string_view, std::vector<StackSpec>> index_;
};

}  // namespace usd
