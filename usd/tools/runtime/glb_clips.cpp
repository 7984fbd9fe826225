/*
 * Turns the sampled transforms of moving prims into one glTF animation. A sampler gathers the
 * times at which a prim or an ancestor changes and composes the placement at each, the placements
 * are split into translation, rotation and scale, and the writer stores those keys as float
 * accessors with channels that refer to them. Matrices here hold basis vectors in rows and
 * translation in the last row, so rotations are transposed on the way to glTF.
 */
#include "glb_clips.hpp"

#include <cmath>
#include <set>

#include "prim_opinions.hpp"
#include "scene/xform.hpp"

namespace usd::runtime {
namespace {

// The tolerance is relative, but never below 1e-9: 1000 and 1000.0000005 count as equal, since
// 5e-7 is under 1e-6. The negated test makes NaN count as different.
bool near(const Mat4& a, const Mat4& b) {
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(a.m[i] - b.m[i]) <=
          1e-9 * std::max({1.0, std::fabs(a.m[i]), std::fabs(b.m[i])})))
      return false;
  return true;
}

// Each branch computes one component from a square root and divides by four times it, so the
// choice keeps the divisor away from zero. A half turn about x has the diagonal 1, -1, -1 and
// trace -1; the second branch gets s = 4, so x = 1 and w = 0. The input must be a proper rotation,
// without mirroring.
std::array<double, 4> quaternion(const double r[3][3]) {
  // r[i][j]: row i, column j of the rotation that turns column vectors.
  double x, y, z, w, trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0) {
    double s = std::sqrt(trace + 1) * 2;
    w = 0.25 * s, x = (r[2][1] - r[1][2]) / s, y = (r[0][2] - r[2][0]) / s,
    z = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    double s = std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]) * 2;
    w = (r[2][1] - r[1][2]) / s, x = 0.25 * s, y = (r[0][1] + r[1][0]) / s,
    z = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    double s = std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]) * 2;
    w = (r[0][2] - r[2][0]) / s, x = (r[0][1] + r[1][0]) / s, y = 0.25 * s,
    z = (r[1][2] + r[2][1]) / s;
  } else {
    double s = std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]) * 2;
    w = (r[1][0] - r[0][1]) / s, x = (r[0][2] + r[2][0]) / s, y = (r[1][2] + r[2][1]) / s,
    z = 0.25 * s;
  }
  double length = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / length, y / length, z / length, w / length};
}

}  // namespace

std::optional<Trs> decompose(const Mat4& m) {
  Trs out;
  double rows[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rows[i][j] = m.at(i, j);
    out.scale[i] = std::hypot(rows[i][0], rows[i][1], rows[i][2]);
    out.translation[i] = m.at(3, i);
    // Written as a negated comparison so that NaN fails too. It also protects the division by the
    // scale further down.
    if (!(out.scale[i] > 1e-12) || !std::isfinite(out.scale[i]) ||
        !std::isfinite(out.translation[i]))
      return std::nullopt;
  }
  double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
               rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
               rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
  // A mirroring matrix has no rotation of its own, so the flip is put into the x scale. For the
  // diagonal 1, 1, -1 the scale becomes -1, 1, 1 and the remaining rows -1, 1, -1, a half turn
  // about y.
  if (det < 0) out.scale[0] = -out.scale[0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] /= out.scale[i];
  // The rows have unit length by now, so each product is the cosine of the angle between two axes
  // and must be nearly zero.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (std::fabs(rows[a][0] * rows[b][0] + rows[a][1] * rows[b][1] + rows[a][2] * rows[b][2]) >
          1e-6)
        return std::nullopt;  // a shear
  // Basis vectors are the rows here and the columns of the rotation glTF turns columns with.
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = rows[j][i];
  out.rotation = quaternion(r);
  return out;
}

// Stage times at which a prim's own transform operations are sampled.
const std::vector<double>& PlacementSampler::ownTimes(uint32_t prim) {
  // An entry is made even for a prim without samples, so that it is not searched again. The
  // returned reference outlives later insertions, as unordered_map does not move its elements.
  auto [slot, added] = times_.try_emplace(prim);
  if (!added) return slot->second;
  std::set<double> times;
  ResolvedValue order = stage_.attribute(prim, "xformOpOrder");
  const Texts* ops = order ? order.value->get<Texts>() : nullptr;
  for (std::string name : ops ? ops->items : std::vector<std::string>{}) {
    // "!invert!xformOp:translate:pivot" has its samples under "xformOp:translate:pivot". Entries
    // that are not operations, such as a stack reset, are skipped next.
    if (name.starts_with("!invert!")) name = name.substr(8);
    if (!name.starts_with("xformOp:")) continue;
    std::vector<PropertySite> sites = propertySites(stage_, prim, name);
    const PropertySite* site = valueSite(sites);
    const Value* v = site ? site->spec->field(fields::kTimeSamples) : nullptr;
    if (const TimeSamples* samples = v ? v->get<TimeSamples>() : nullptr)
      for (const TimeSample& s : samples->samples) times.insert(stageTime(*site, s.time));
  }
  slot->second.assign(times.begin(), times.end());
  return slot->second;
}

std::optional<std::vector<std::pair<double, Mat4>>> PlacementSampler::samples(
    const std::string& path, const Mat4& placed) {
  uint32_t id = stage_.find(path);
  // Id 0 is the root, which has no transform to animate.
  if (id == kNoPrim || id == 0) return std::nullopt;
  std::vector<uint32_t> chain;  // the root's child first
  for (uint32_t p = id; p != 0 && p != kNoPrim; p = stage_.prim(p).parent)
    chain.insert(chain.begin(), p);
  std::set<double> times;
  for (uint32_t p : chain) {
    const std::vector<double>& own = ownTimes(p);
    times.insert(own.begin(), own.end());
  }
  if (times.size() < 2) return std::nullopt;
  // Goes down the chain from the root's child, applying each local matrix before the placement
  // gathered so far. A prim that resets the stack discards what its ancestors contributed. Without
  // a time the default values are used.
  auto world = [&](std::optional<double> time) {
    Mat4 w;
    for (uint32_t p : chain) {
      LocalTransform local = time ? localTransformAt(stage_, p, *time) : localTransform(stage_, p);
      w = local.resetsStack ? local.matrix : local.matrix.then(w);
    }
    return w;
  };
  // The unanimated placement must reproduce what was drawn. If it does not, something besides
  // these transforms placed the prim, and keys built from them would move it elsewhere.
  if (!near(world(std::nullopt), placed)) return std::nullopt;
  std::vector<std::pair<double, Mat4>> out;
  for (double t : times) out.emplace_back(t, world(t));
  return out;
}

// The key data goes into `buffer`, whose views and accessors reach `gltf` only through
// GlbBuffer::into, so that call has to follow. `timeCodesPerSecond` must not be zero: with start
// 10 and 24 codes a second, stage time 34 becomes 1 second.
void writeClip(nlohmann::json& gltf, GlbBuffer& buffer, const std::vector<NodeMotion>& motions,
               double start, double timeCodesPerSecond) {
  nlohmann::json channels = nlohmann::json::array(), samplers = nlohmann::json::array();
  for (const NodeMotion& motion : motions) {
    std::vector<float> times, translations, rotations, scales;
    std::array<double, 4> previous{0, 0, 0, 1};
    for (const auto& [time, trs] : motion.keys) {
      times.push_back(static_cast<float>((time - start) / timeCodesPerSecond));
      // Neighbouring keys on the same side, so that blending takes the short way round.
      double dot = 0;
      // q and -q are the same rotation, so a negative dot product allows a sign change. The
      // comparison uses the previous key as written, after its own flip, which keeps the whole run
      // consistent.
      for (int i = 0; i < 4; ++i) dot += previous[i] * trs.rotation[i];
      std::array<double, 4> q = trs.rotation;
      if (dot < 0)
        for (double& c : q) c = -c;
      previous = q;
      for (int i = 0; i < 3; ++i) translations.push_back(static_cast<float>(trs.translation[i]));
      for (int i = 0; i < 4; ++i) rotations.push_back(static_cast<float>(q[i]));
      for (int i = 0; i < 3; ++i) scales.push_back(static_cast<float>(trs.scale[i]));
    }
    // One time accessor serves all three samplers of the node. glTF requires its bounds.
    size_t input = buffer.floats(times, 1, 0, true);
    for (const auto& [path, values, components] :
         {std::tuple{"translation", &translations, 3}, std::tuple{"rotation", &rotations, 4},
          std::tuple{"scale", &scales, 3}}) {
      // The size is read before the sampler is added, so it is the index of the sampler pushed
      // next; the two pushes must keep this order.
      channels.push_back(
          {{"sampler", samplers.size()}, {"target", {{"node", motion.node}, {"path", path}}}});
      samplers.push_back({{"input", input},
                          {"output", buffer.floats(*values, components, 0, false)},
                          {"interpolation", "LINEAR"}});
    }
  }
  // glTF does not allow an empty channel list, so no animation is added.
  if (channels.empty()) return;
  gltf["animations"] =
      nlohmann::json::array({{{"name", "Scene"}, {"channels", channels}, {"samplers", samplers}}});
}

}  // namespace usd::runtime
