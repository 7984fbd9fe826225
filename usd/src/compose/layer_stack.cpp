/*
 * Flattens a root layer and its sublayers into one list ordered by strength, then indexes their
 * specs by path. Visits refer to their parent by index, which gives both the chain for cycle
 * checks and the accumulated time offset. Sublayers that cannot be used are skipped, and the rest
 * of the stack is still built.
 */
#include "compose/layer_stack.hpp"

#include <unordered_set>

#include "layer/field_table.hpp"
#include "load/resolver.hpp"

namespace usd {

std::unique_ptr<LayerStack> LayerStack::build(LayerSource& source, const FoundLayer& root,
                                              const std::string& location,
                                              Diagnostics& diagnostics) {
  auto stack = std::make_unique<LayerStack>();
  stack->location_ = location;
  // Every layer reached, with the one that named it: sublayers are read depth first, strongest
  // first, from an explicit list so that long sublayer chains cannot exhaust the stack.
  struct Visit {
    std::shared_ptr<const Layer> layer;
    std::string location, anchor;
    TimeOffset offset;
    int64_t parent;
  };
  std::vector<Visit> visits{{root.layer, location, root.anchor, {}, -1}};
  std::unordered_set<std::string> included{location};
  std::vector<size_t> todo{0};
  while (!todo.empty()) {
    size_t v = todo.back();
    todo.pop_back();
    stack->layers_.push_back({visits[v].layer, visits[v].anchor, visits[v].offset});
    const Spec* pseudoRoot = visits[v].layer->spec(Path::root());
    const Value* field = pseudoRoot ? pseudoRoot->field(fields::kSubLayers) : nullptr;
    const Texts* assets = field ? field->get<Texts>() : nullptr;
    if (!assets) continue;
    const Value* offsetsField = pseudoRoot->field(fields::kSubLayerOffsets);
    const LayerOffsets* offsets = offsetsField ? offsetsField->get<LayerOffsets>() : nullptr;
    std::vector<size_t> named;
    for (size_t i = 0; i < assets->items.size(); ++i) {
      const std::string& asset = assets->items[i];
      // This reference points into visits, so it must not be used after the push_back below, which
      // can reallocate.
      const std::string& from = visits[v].anchor;
      auto resolved = resolver::resolve(from, asset);
      if (!resolved) {
        if (!asset.empty() && asset.rfind("anon:", 0) != 0)
          diagnostics.add(
              "resolve:" + from + "\n" + asset,
              "failed to resolve sublayer asset: " + asset + " (referenced by " + from + ")");
        continue;
      }
      // Must run before the duplicate test: an ancestor is already in included and would be
      // skipped without a diagnostic.
      bool cycle = false;
      for (int64_t a = static_cast<int64_t>(v); a >= 0 && !cycle; a = visits[a].parent)
        cycle = visits[a].location == *resolved;
      if (cycle) {
        diagnostics.add("cycle:" + *resolved, "sublayer cycle: @" + asset + "@ introduced by @" +
                                                  from + "@ is a layer that includes it");
        continue;
      }
      // Marked before the lookup, so a missing layer is also looked up only once.
      if (!included.insert(*resolved).second) continue;  // already in this stack
      FoundLayer found = source.find(*resolved);
      if (!found.layer) {
        if (!found.missing.empty())
          diagnostics.add("missing:" + *resolved,
                          "unresolved sublayer @" + asset + "@ introduced by @" + from + "@");
        continue;
      }
      // Offsets pair with assets by index; a sublayer without one inherits its parent's offset
      // unchanged.
      TimeOffset offset = visits[v].offset;
      if (offsets && i < offsets->items.size())
        offset = offset.after(TimeOffset::of(offsets->items[i]));
      named.push_back(visits.size());
      visits.push_back({found.layer, *resolved, found.anchor, offset, static_cast<int64_t>(v)});
    }
    // Reversed so that the strongest is popped first: if the root names A and B, and A names C,
    // the order is root, A, C, B.
    todo.insert(todo.end(), named.rbegin(), named.rend());
  }
  // Going through layers in order keeps each path's specs strongest first. The keys and spec
  // pointers refer into the layers, which layers_ keeps alive.
  for (uint32_t i = 0; i < stack->layers_.size(); ++i)
    for (const auto& [path, spec] : stack->layers_[i].layer->specs)
      stack->index_[path.text()].push_back({i, &spec});
  return stack;
}

}  // namespace usd
