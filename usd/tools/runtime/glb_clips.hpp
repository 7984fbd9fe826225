#pragma once
// The clip of a GLB: placed prims that move, from the time samples of their transform operations
// and their ancestors', as translation, rotation and scale channels of their nodes.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/stage.hpp"
#include "glb_buffer.hpp"
#include "scene/matrix.hpp"

namespace usd::runtime {

struct Trs {
  std::array<double, 3> translation, scale;
  std::array<double, 4> rotation;  // x, y, z, w; of unit length
};

// The placement as translation, rotation and scale; nothing when it has a shear, a zero scale or
// numbers that are not finite.
std::optional<Trs> decompose(const Mat4& m);

// Placements of prims over time. Each prim's sample times are read once, however many placed
// prims lie below it.
class PlacementSampler {
 public:
  explicit PlacementSampler(const Stage& stage) : stage_(stage) {}

  // The placement of a prim at each stage time one of its transforms or its ancestors' is
  // sampled at; nothing when there are fewer than two such times, or when the prim's placement
  // is not its own transforms' (`placed`: the placement the scene drew).
  std::optional<std::vector<std::pair<double, Mat4>>> samples(const std::string& path,
                                                              const Mat4& placed);

 private:
  const std::vector<double>& ownTimes(uint32_t prim);

  const Stage& stage_;
  std::unordered_map<uint32_t, std::vector<double>> times_;
};

struct NodeMotion {
  size_t node;
  std::vector<std::pair<double, Trs>> keys;  // by stage time
};

// Adds one animation named "Scene" with a channel per moving node and component; times are
// seconds from `start` at `timeCodesPerSecond`.
void writeClip(nlohmann::json& gltf, GlbBuffer& buffer, const std::vector<NodeMotion>& motions,
               double start, double timeCodesPerSecond);

}  // namespace usd::runtime
