#pragma once
// The drawable scene of a composed stage: geometries stored once, the instances that place them,
// the materials they use, and the module's warnings; then, one geometry at a time, its arrays.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/stage.hpp"
#include "io/bytes.hpp"
#include "scene/geometry.hpp"
#include "scene/implicit.hpp"
#include "scene/material.hpp"
#include "scene/matrix.hpp"

namespace usd {

struct SceneInstance {
  std::string path;
  uint32_t geometry = 0;
  Mat4 matrix;
  uint32_t material = 0;
  std::vector<std::pair<std::string, uint32_t>> subsets;  // bound subset name to material
  bool doubleSided = false;
};

// One geometry, drawn by every prim whose arrays would come out the same; read from the first.
struct SceneGeometry {
  uint32_t prim = 0;
  std::optional<ImplicitShape> implicit;  // none: a mesh
  std::vector<BoundSubset> subsets;
  std::vector<uint32_t> ancestors;  // whose constant primvars it inherits, nearest first
  Box bounds;
};

struct SceneWarning {
  std::string code, message, path;  // path may be empty
};

class Scene {
 public:
  // Places every drawn prim of the stage (at most maxInstances of them).
  static std::unique_ptr<Scene> build(std::unique_ptr<Stage> stage, uint32_t maxInstances);

  // UsdSceneMeta as JSON.
  std::string meta() const;
  // UsdGeometryRead as JSON (its arrays become current), the over-budget record, or nothing when
  // the geometry draws nothing. Throws ReadError on a fault of that geometry.
  std::optional<std::string> read(uint32_t geometry, uint32_t triangleBudget);
  // The arrays of the last geometry read; null when there are none.
  const GeometryArrays* current() const { return current_ ? &*current_ : nullptr; }
  // Releases the arrays of the last read; reading is over.
  void finish() { current_.reset(); }
  // A file inside a package the scene came from; nothing when the package has no such file.
  // Throws ReadError for a malformed location and for files past the extraction limits.
  std::optional<Bytes> packagedFile(const std::string& location, double byteBudget);

  const std::vector<SceneInstance>& instances() const { return instances_; }
  const std::vector<SceneGeometry>& geometries() const { return geometries_; }
  const std::vector<Material>& materials() const { return materials_; }
  const std::vector<SceneWarning>& warnings() const { return warnings_; }
  const Stage& stage() const { return *stage_; }

 private:
  friend class SceneBuilder;
  std::unique_ptr<Stage> stage_;
  std::vector<SceneInstance> instances_;
  std::vector<SceneGeometry> geometries_;
  std::vector<Material> materials_;
  std::vector<SceneWarning> warnings_;
  Box bounds_;
  std::optional<GeometryArrays> current_;
  uint64_t extractedBytes_ = 0;
};

}  // namespace usd
