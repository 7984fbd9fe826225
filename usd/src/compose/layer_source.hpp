#pragma once
// What composition asks of the loader: a layer by its resolved location, or whether fetching it
// could still help.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "layer/layer.hpp"
#include "load/loader.hpp"

namespace usd {

struct FoundLayer {
  std::shared_ptr<const Layer> layer;  // null when the layer is not there
  // Where the layer's own asset paths resolve from: its location, or for a package its root
  // layer inside it.
  std::string anchor;
  // Not there and fetching cannot help: why.
  std::string missing;
};

class LayerSource {
 public:
  explicit LayerSource(Loader& loader) : loader_(loader) {}

  // A layer that is neither added nor marked unavailable (nor inside an added package) is
  // recorded as needed; it then has neither a layer nor a reason.
  FoundLayer find(const std::string& location);
  // Files to fetch before composition can finish, in the order first asked for.
  const std::vector<std::string>& needed() const { return needed_; }
  Loader& loader() { return loader_; }

 private:
  Loader& loader_;
  std::vector<std::string> needed_;
  std::unordered_set<std::string> neededSet_;
};

}  // namespace usd
