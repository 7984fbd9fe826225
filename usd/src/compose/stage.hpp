#pragma once
// The composed stage: the prim tree in composed order, each prim with its opinions in strength
// order, and the reading of values, relationship targets and metadata through them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compose/layer_stack.hpp"
#include "compose/map_function.hpp"
#include "compose/time_offset.hpp"
#include "layer/value.hpp"
#include "load/loader.hpp"

namespace usd {

inline constexpr uint32_t kNoPrim = UINT32_MAX;

// One site (a layer stack and a path in it) that holds specs for a prim.
struct Opinion {
  uint32_t stack;
  Path path;
  uint32_t chain;     // how its namespace maps into the stage's (see Stage::mapToStage)
  TimeOffset offset;  // its times to stage times
  const std::vector<StackSpec>* specs;
  bool viaClass = false;  // reached through an inherit or specialize arc
};

struct ComposedPrim {
  Path path;
  uint32_t parent = kNoPrim;
  std::vector<uint32_t> children;
  std::vector<Opinion> opinions;  // strongest first
  std::string typeName;
  Specifier specifier = Specifier::Over;
  bool active = true;
  bool unreadableArc = false;  // an arc names a file of a kind not read (such as MaterialX)
  // For an instance: the prim whose children all its instances show (the first instance).
  uint32_t prototype = kNoPrim;
};

// A value as read, with the layer that authored it (asset paths resolve against it).
struct ResolvedValue {
  const Value* value = nullptr;
  const StackLayer* layer = nullptr;
  std::shared_ptr<const Value> owned;  // set when the value was interpolated
  explicit operator bool() const { return value != nullptr; }
};

class Stage {
 public:
  const ComposedPrim& prim(uint32_t id) const { return prims_[id]; }
  size_t primCount() const { return prims_.size(); }
  // The pseudo-root is prim 0.
  uint32_t find(std::string_view path) const;

  const std::string& upAxis() const { return upAxis_; }
  double metersPerUnit() const { return metersPerUnit_; }
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }

  // An attribute's value at the stage's reading time: the root layer's start time when it has
  // one, else the default value (or, with only time samples, the earliest). Nothing when
  // unauthored or blocked.
  ResolvedValue attribute(uint32_t prim, std::string_view name) const;
  // The same at a given stage time.
  ResolvedValue attributeAt(uint32_t prim, std::string_view name, double time) const;
  // Composed targets of a relationship (or connections of an attribute), in stage paths.
  std::vector<Path> targets(uint32_t prim, std::string_view property,
                            bool connections = false) const;
  // The strongest opinion of a property's metadata field.
  const Value* propertyField(uint32_t prim, std::string_view property,
                             std::string_view field) const;
  // The strongest opinion of a prim's metadata field.
  const Value* primField(uint32_t prim, std::string_view field) const;
  // Composed int64 list operation of a prim's metadata field (such as inactiveIds).
  std::vector<int64_t> primIntList(uint32_t prim, std::string_view field) const;
  // A path of an opinion's namespace as the stage sees it; nothing when it does not map.
  std::optional<Path> mapToStage(const Path& path, uint32_t chain) const;

  const std::shared_ptr<Loader>& loader() const { return loader_; }
  // The layer stacks composition read (the root's first); an opinion's `stack` indexes them.
  size_t stackCount() const { return stacks_.size(); }
  const LayerStack& stack(uint32_t index) const { return *stacks_[index]; }

 private:
  friend class Composer;
  struct ChainLink {
    uint32_t map;
    uint32_t parent;
  };
  const std::vector<StackSpec>* propertySpecs(const Opinion& o, std::string_view name,
                                              std::string& scratch) const;
  ResolvedValue attributeAtTime(uint32_t prim, std::string_view name,
                                std::optional<double> time) const;

  std::shared_ptr<Loader> loader_;
  std::vector<std::unique_ptr<LayerStack>> stacks_;
  std::vector<MapFunction> maps_;
  std::vector<ChainLink> chains_;  // chain 0 is the stage's own namespace
  std::vector<ComposedPrim> prims_;
  std::unordered_map<std::string, uint32_t> byPath_;
  std::string upAxis_ = "Y";
  double metersPerUnit_ = 0.01;
  std::optional<double> readTime_;
  std::vector<std::string> diagnostics_;
};

struct Composition {
  std::vector<std::string> needed;  // files to fetch first; empty when the stage is complete
  std::unique_ptr<Stage> stage;
};

// Composes the stage of a root layer from the layers the loader holds. Throws ReadError on a
// fatal composition error (such as prims nesting deeper than the limit).
Composition composeStage(std::shared_ptr<Loader> loader, const std::string& rootLocation);

}  // namespace usd
