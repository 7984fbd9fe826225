/*
 * Writes a composed stage, or a selection from it, as a single layer. A first pass marks the prims
 * to keep, then a recursive walk from the root writes them, merging each property from the specs
 * that hold opinions on it. The walk carries an output path beside the prim id, because below an
 * instance the prims read are the prototype's while the paths written are the instance's. The
 * marks, the output layer and the warnings belong to one run, and the marks must be complete
 * before the walk starts.
 */
#include "flat_scene.hpp"

#include <algorithm>

#include "asset_paths.hpp"
#include "compose/list_op.hpp"
#include "layer/field_table.hpp"
#include "prim_opinions.hpp"
#include "usda_writer.hpp"

namespace usd::runtime {
namespace {

// Prim metadata resolved to its strongest opinion. Arcs, variant sets and instancing are resolved
// away, so their fields are not kept.
constexpr const char* kPrimFields[] = {"kind",        "hidden",     fields::kDocumentation,
                                       "displayName", "customData", "assetInfo"};

bool isValueField(const std::string& name) {
  for (const char* f : {fields::kTypeName, fields::kCustom, fields::kVariability, fields::kDefault,
                        fields::kTimeSamples, fields::kConnectionPaths, fields::kTargetPaths})
    if (name == f) return true;
  return false;
}

// Paths of a prototype's prims as one of its instances shows them.
struct Remap {
  std::string from, to;
  // Swaps the prefix only at a path boundary. With from "/A" and to "/B", "/A/Mesh.points" becomes
  // "/B/Mesh.points" while "/AB" stays, since the character after the prefix is neither '/' nor
  // '.'. An empty `from` means no instance is being copied, and a result that does not parse
  // leaves the path as it was.
  Path apply(const Path& path) const {
    const std::string& t = path.text();
    if (from.empty() || !t.starts_with(from)) return path;
    if (t.size() != from.size() && t[from.size()] != '/' && t[from.size()] != '.') return path;
    return Path::parse(to + t.substr(from.size())).value_or(path);
  }
};

class Flattener {
 public:
  Flattener(const Stage& stage, const AssetRebase& rebase) : stage_(stage), rebase_(rebase) {}

  // Good for one call per object, as the result is moved out of `out_` at the end.
  FlatScene run(const std::string& under) {
    keep(under);
    Spec& root = out_.layer.specAt(Path::root(), SpecType::PseudoRoot);
    // Layer metadata is taken from the root layer of the scene's own stack alone; when that layer
    // has no root spec, none is copied.
    const Spec* source = stage_.stack(0).rootLayer().spec(Path::root());
    // Layer metadata that still means the same once the layers are one.
    for (const char* field : kStageFields)
      if (const Value* v = source ? source->field(field) : nullptr) root.set(field, *v);
    if (const Value* v = source ? source->field(fields::kDocumentation) : nullptr)
      root.set(fields::kDocumentation, *v);
    std::vector<std::string> children = emitChildren(0, Path::root(), Remap{});
    const Value* d = source ? source->field("defaultPrim") : nullptr;
    const std::string* defaultPrim = d ? textOf(*d) : nullptr;
    // The scene's default prim is named only if it was written, so the name cannot dangle. A
    // selection that lost it takes its first top-level prim instead, while a whole scene without
    // one stays without. This has to come before `children` is moved away below.
    if (defaultPrim && std::find(children.begin(), children.end(), *defaultPrim) != children.end())
      root.set("defaultPrim", tokenValue(*defaultPrim));
    else if (!under.empty() && !children.empty())
      root.set("defaultPrim", tokenValue(children.front()));
    if (!children.empty()) root.set(fields::kPrimChildren, tokenVector(std::move(children)));
    return std::move(out_);
  }

 private:
  // An empty `under` marks every prim. One that names no prim leaves all marks false, so the layer
  // ends up with root metadata and no prims.
  void keep(const std::string& under) {
    kept_.assign(stage_.primCount(), under.empty());
    if (under.empty()) return;
    uint32_t top = stage_.find(under);
    if (top == kNoPrim) return;
    keepSubtree(top);
    // The materials bound inside the selection come with it.
    std::vector<uint32_t> bound;
    // Targets are collected first and marked after the scan, so that `kept_` does not change under
    // the loop and only bindings inside the selection count, not those found in a material's own
    // subtree.
    for (uint32_t id = 0; id < stage_.primCount(); ++id) {
      if (!kept_[id]) continue;
      for (const std::string& name : propertyNames(stage_, id))
        if (name.starts_with("material:binding"))
          for (const Path& target : stage_.targets(id, name))
            if (uint32_t m = stage_.find(target.text()); m != kNoPrim) bound.push_back(m);
    }
    for (uint32_t m : bound) keepSubtree(m);
    // Ancestors are needed for the walk from the root to reach a kept prim. Each climb can stop at
    // a parent already marked, because that parent's ancestors are covered by its own turn in the
    // loop or by the climb that marked it.
    for (uint32_t id = 0; id < stage_.primCount(); ++id)
      if (kept_[id])
        for (uint32_t p = stage_.prim(id).parent; p != kNoPrim && !kept_[p];
             p = stage_.prim(p).parent)
          kept_[p] = true;
  }

  void keepSubtree(uint32_t top) {
    std::vector<uint32_t> stack{top};
    while (!stack.empty()) {
      uint32_t id = stack.back();
      stack.pop_back();
      kept_[id] = true;
      const ComposedPrim& p = stage_.prim(id);
      stack.insert(stack.end(), p.children.begin(), p.children.end());
    }
  }

  // Writes the kept children of a prim under `path`; answers their names in order.
  std::vector<std::string> emitChildren(uint32_t id, const Path& path, const Remap& remap) {
    const ComposedPrim& prim = stage_.prim(id);
    const std::vector<uint32_t>* children = &prim.children;
    Remap inner = remap;
    if (prim.prototype != kNoPrim && prim.prototype != id) {
      // Only the first instance holds the prims all its instances show.
      children = &stage_.prim(prim.prototype).children;
      // From here down, targets inside the prototype are rewritten to lie inside this instance.
      // The new mapping replaces the one handed in.
      inner = {stage_.prim(prim.prototype).path.text(), path.text()};
      if (!warnedInstances_) out_.warnings.push_back("Instances are written as plain copies.");
      warnedInstances_ = true;
    }
    std::vector<std::string> names;
    for (uint32_t child : *children) {
      // Marks are ignored below an instance: the prims there are the prototype's, which a
      // selection of the instance alone would not have marked. A non-empty `from` tells that case.
      if (!kept_[child] && inner.from.empty()) continue;
      std::string name = stage_.prim(child).path.name();
      emitPrim(child, path.child(name), inner);
      names.push_back(std::move(name));
    }
    return names;
  }

  // `id` says what is read and `path` where it is written. `spec` is used again after the children
  // are added, so specAt must keep earlier references valid while the layer grows.
  void emitPrim(uint32_t id, const Path& path, const Remap& remap) {
    const ComposedPrim& prim = stage_.prim(id);
    Spec& spec = out_.layer.specAt(path, SpecType::Prim);
    spec.set(fields::kSpecifier, prim.specifier);
    if (!prim.typeName.empty()) spec.set(fields::kTypeName, tokenValue(prim.typeName));
    // Only false needs writing, as a prim without the field is active.
    if (!prim.active) spec.set("active", boolValue(false));
    for (const char* field : kPrimFields)
      if (const Value* v = stage_.primField(id, field)) spec.set(field, *v);
    if (auto schemas = apiSchemas(id); !schemas.explicitItems.empty())
      spec.set("apiSchemas", std::move(schemas));
    std::vector<std::string> properties;
    for (const std::string& name : propertyNames(stage_, id))
      if (emitProperty(id, path.property(name), name, remap)) properties.push_back(name);
    if (!properties.empty()) spec.set(fields::kProperties, tokenVector(std::move(properties)));
    std::vector<std::string> children = emitChildren(id, path, remap);
    if (!children.empty()) spec.set(fields::kPrimChildren, tokenVector(std::move(children)));
  }

  // Goes from the weakest opinion to the strongest, since each list op edits what the weaker ones
  // built: a weak explicit [A] under a strong prepend of [B] gives [B, A]. The result is written
  // as explicit, so no further composing is needed to read it.
  TokenListOp apiSchemas(uint32_t id) {
    const auto& opinions = stage_.prim(id).opinions;
    std::vector<SourcedItem<std::string>> list;
    for (auto o = opinions.rbegin(); o != opinions.rend(); ++o)
      for (auto s = o->specs->rbegin(); s != o->specs->rend(); ++s)
        if (const Value* v = s->spec->field("apiSchemas"))
          if (const TokenListOp* op = v->get<TokenListOp>()) applyListOp(list, *op, 0);
    TokenListOp out;
    out.isExplicit = true;
    for (auto& item : list) out.explicitItems.push_back(std::move(item.item));
    return out;
  }

  // Asset paths are relative to the layer that wrote them, so the anchor must be that of the
  // value's own layer. The source value is left untouched.
  Value rebased(const Value& value, const StackLayer& layer) {
    Value out = value;
    rebaseValue(out, layer.anchor, rebase_);
    return out;
  }

  PathListOp targetList(uint32_t id, const std::string& name, bool connections,
                        const Remap& remap) {
    PathListOp op;
    op.isExplicit = true;
    for (const Path& target : stage_.targets(id, name, connections))
      op.explicitItems.push_back(remap.apply(target));
    return op;
  }

  // Answers false when nothing was written, and the caller then leaves the name out of the prim's
  // property list. The strongest site decides whether this is an attribute or a relationship.
  bool emitProperty(uint32_t id, const Path& path, const std::string& name, const Remap& remap) {
    std::vector<PropertySite> sites = propertySites(stage_, id, name);
    if (sites.empty()) return false;
    SpecType type = sites.front().spec->type;
    if (type != SpecType::Attribute && type != SpecType::Relationship) return false;
    Spec& spec = out_.layer.specAt(path, type);
    bool hasTargets = false;
    for (const PropertySite& site : sites) {
      for (const Field& f : site.spec->fields()) {
        if (f.name == fields::kTargetPaths || f.name == fields::kConnectionPaths) hasTargets = true;
        // Type name, custom and variability pass although isValueField lists them, which leaves
        // only the default, the samples and the two path lists to the steps below. Sites come
        // strongest first, so the first to set a field wins.
        bool kept = f.name == fields::kTypeName || f.name == fields::kCustom ||
                    f.name == fields::kVariability || !isValueField(f.name);
        if (kept && !spec.field(f.name)) spec.set(f.name, f.value);
      }
    }
    if (type == SpecType::Relationship) {
      // Written even when the composed list is empty, because an authored empty list differs from
      // none.
      if (hasTargets) spec.set(fields::kTargetPaths, targetList(id, name, false, remap));
      return true;
    }
    // The value comes from the strongest spec with a default or samples, as the scene reads it.
    if (const PropertySite* site = valueSite(sites)) {
      // Default and samples are both read from this one site. Adding a weaker layer's samples to a
      // stronger default would let them win, as samples go before the default within a layer.
      const Value* d = site->spec->field(fields::kDefault);
      const Value* s = site->spec->field(fields::kTimeSamples);
      const TimeSamples* samples = s ? s->get<TimeSamples>() : nullptr;
      if (d) spec.set(fields::kDefault, rebased(*d, *site->layer));
      if (samples && !samples->samples.empty()) {
        // Times are mapped from the site's layer to the stage. With scale -1 and no offset, 1 and
        // 2 become -1 and -2, and the reversal below restores ascending order.
        TimeSamples mapped;
        for (const TimeSample& sample : samples->samples)
          mapped.samples.push_back(
              {stageTime(*site, sample.time), rebased(sample.value, *site->layer)});
        // A negative scale plays the samples backwards.
        if (site->toStage.scale < 0) std::reverse(mapped.samples.begin(), mapped.samples.end());
        spec.set(fields::kTimeSamples, std::move(mapped));
      }
    }
    if (hasTargets) spec.set(fields::kConnectionPaths, targetList(id, name, true, remap));
    return true;
  }

  const Stage& stage_;
  const AssetRebase& rebase_;
  FlatScene out_;
  // Indexed by prim id.
  std::vector<bool> kept_;
  bool warnedInstances_ = false;
};

}  // namespace

FlatScene flattenStage(const Stage& stage, const std::string& under, const AssetRebase& rebase) {
  return Flattener(stage, rebase).run(under);
}

}  // namespace usd::runtime
