#pragma once
// The binary chunk of a GLB and the views and accessors that point into it.
#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace usd::runtime {

inline constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
inline constexpr int kFloat = 5126, kUnsignedInt = 5125;

class GlbBuffer {
 public:
  using Json = nlohmann::json;

  // `target`: 0 for data that is not a vertex attribute or index list (images, animations).
  size_t view(const void* data, size_t bytes, int target) {
    while (bin_.size() % 4) bin_.push_back('\0');
    Json record = {{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes}};
    if (target) record["target"] = target;
    views_.push_back(std::move(record));
    bin_.append(static_cast<const char*>(data), bytes);
    return views_.size() - 1;
  }
  size_t accessor(Json record) {
    accessors_.push_back(std::move(record));
    return accessors_.size() - 1;
  }
  // Floats of `components` a element ("SCALAR", "VEC2", "VEC3" or "VEC4"), with the bounds glTF
  // asks of positions and animation times when `bounds`.
  size_t floats(const std::vector<float>& values, int components, int target, bool bounds) {
    static constexpr const char* kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    size_t n = static_cast<size_t>(components);
    Json record = {{"bufferView", view(values.data(), values.size() * sizeof(float), target)},
                   {"componentType", kFloat},
                   {"count", values.size() / n},
                   {"type", kTypes[components]}};
    if (bounds) {
      // Doubles of the stored floats, so the declared bounds are exactly the stored values.
      std::vector<double> lo(n, INFINITY), hi(n, -INFINITY);
      for (size_t i = 0; i < values.size(); ++i) {
        lo[i % n] = std::min(lo[i % n], static_cast<double>(values[i]));
        hi[i % n] = std::max(hi[i % n], static_cast<double>(values[i]));
      }
      record["min"] = lo;
      record["max"] = hi;
    }
    return accessor(std::move(record));
  }
  void into(Json& gltf) {
    while (bin_.size() % 4) bin_.push_back('\0');
    if (bin_.empty()) return;
    gltf["buffers"] = Json::array({{{"byteLength", bin_.size()}}});
    gltf["bufferViews"] = views_;
    gltf["accessors"] = accessors_;
  }
  const std::string& bin() const { return bin_; }

 private:
  std::string bin_;
  Json views_ = Json::array(), accessors_ = Json::array();
};

}  // namespace usd::runtime
