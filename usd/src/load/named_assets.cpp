/*
 * Collects the asset paths through which one layer names others. The sublayers come from the root
 * spec; after that every prim and variant spec is visited, those under a variant the layer does
 * not select are passed over, and collectArcs gathers the references and payloads of the rest.
 * Paths are returned as written, for the caller to resolve.
 */
#include "load/named_assets.hpp"

#include "layer/field_table.hpp"

namespace usd {
namespace {

// True when every variant selection in the path is the one its prim selects in this layer.
bool isSelected(const Layer& layer, const std::string& path) {
  // Walks the selections from left to right in the path's text. For "/A{look=red}B{size=big}" it
  // asks "/A" for look, then "/A{look=red}B" for size, so an inner selection is read inside the
  // variant around it. A path without braces is always selected.
  size_t open = path.find('{');
  while (open != std::string::npos) {
    size_t eq = path.find('=', open);
    size_t close = path.find('}', open);
    if (eq == std::string::npos || close == std::string::npos) return false;
    auto prim = Path::parse(path.substr(0, open));
    const Spec* spec = prim ? layer.spec(*prim) : nullptr;
    const Value* field = spec ? spec->field(fields::kVariantSelection) : nullptr;
    const auto* selections = field ? field->get<VariantSelections>() : nullptr;
    // A prim that selects nothing in this layer leaves out all its variants.
    if (!selections) return false;
    auto it = selections->selections.find(path.substr(open + 1, eq - open - 1));
    if (it == selections->selections.end() || it->second != path.substr(eq + 1, close - eq - 1))
      return false;
    open = path.find('{', close);
  }
  return true;
}

// A payload field may hold a list operation or one bare Payload, so the second form is compiled
// for Payload alone. Arcs with an empty asset path name no other layer and are left out.
template <class Arc>
void collectArcs(const Value* field, std::vector<std::string>& out) {
  if (!field) return;
  if (const auto* op = field->get<ListOp<Arc>>()) {
    forEachListOpItem(*op, [&](const Arc& arc) {
      if (!arc.assetPath.empty()) out.push_back(arc.assetPath);
    });
  } else if constexpr (std::is_same_v<Arc, Payload>) {
    if (const auto* single = field->get<Payload>())
      if (!single->assetPath.empty()) out.push_back(single->assetPath);
  }
}

}  // namespace

std::vector<std::string> namedLayerAssets(const Layer& layer) {
  std::vector<std::string> out;
  if (const Spec* root = layer.spec(Path::root()))
    if (const Value* subLayers = root->field(fields::kSubLayers))
      if (const auto* texts = subLayers->get<Texts>()) out = texts->items;
  for (const auto& [path, spec] : layer.specs) {
    // A variant spec can carry arcs of its own, so it is visited like a prim.
    if (spec.type != SpecType::Prim && spec.type != SpecType::Variant) continue;
    if (!isSelected(layer, path.text())) continue;
    collectArcs<Reference>(spec.field(fields::kReferences), out);
    collectArcs<Payload>(spec.field(fields::kPayload), out);
  }
  return out;
}

}  // namespace usd
