/*
 * Replays a list of JSON edits into a layer that has the scene as its sublayer, so its opinions
 * are stronger than the scene's. editLayer copies the stage fields, then hands the edits in turn
 * to one Builder, which finds the prim in the open scene, checks the edit and writes into that
 * prim's over. Edits of one prim share its over, so later ones build on earlier ones and their
 * order matters. The first edit refused throws a RequestError, and no layer is returned.
 */
#include "edit_layer.hpp"

#include <array>

#include "layer/field_table.hpp"
#include "prim_opinions.hpp"

namespace usd::runtime {
namespace {

// Pairs the edit's member with the attribute it writes. The order counts: transform() appends
// missing operations in this sequence, and USD applies the last one to a point first, so on a prim
// without operations a point is scaled, then turned, then moved.
constexpr std::array<std::pair<const char*, const char*>, 3> kPlacementOps = {{
    {"translation", "xformOp:translate:quillmoor"},
    {"quaternion", "xformOp:orient:quillmoor"},
    {"scale", "xformOp:scale:quillmoor"},
}};

const Json& member(const Json& edit, const char* name) {
  // The check must come first: operator[] on a const Json is undefined for a missing key.
  if (!edit.contains(name)) throw RequestError(400, std::string("The edit needs a ") + name + ".");
  return edit[name];
}

std::string textMember(const Json& edit, const char* name) {
  const Json& v = member(edit, name);
  if (!v.is_string())
    throw RequestError(400, std::string("The edit's ") + name + " must be a text.");
  return v.get<std::string>();
}

// No time, or a null one, means the attribute's default value; a number means a sample at that
// time.
std::optional<double> timeOf(const Json& edit) {
  if (!edit.contains("time") || edit["time"].is_null()) return std::nullopt;
  if (!edit["time"].is_number() || !std::isfinite(edit["time"].get<double>()))
    throw RequestError(400, "The edit's time must be a number.");
  return edit["time"].get<double>();
}

void author(AttributeOpinion& attr, const Json& value, std::optional<double> time) {
  if (time)
    attr.samples[*time] = value;
  else
    attr.value = value;
}

class Builder {
 public:
  Builder(const OpenScene& scene, OverLayer& out) : scene_(scene), out_(out) {}

  void apply(const Json& edit) {
    if (!edit.is_object()) throw RequestError(400, "Each edit is a JSON record.");
    std::string op = textMember(edit, "op");
    std::string prim = textMember(edit, "prim");
    uint32_t id = scene_.stage->find(prim);
    // Id 0 is refused like an unknown prim. So is a path with a brace, which marks a variant
    // selection in USD, even when the stage finds a prim for it.
    if (id == kNoPrim || id == 0 || prim.find('{') != std::string::npos)
      throw RequestError(400, "The scene has no prim " + prim + ".");
    PrimOver& over = out_.prims[prim];
    if (op == "set_attribute") {
      std::string name = property(edit);
      author(attribute(over, id, name), member(edit, "value"), timeOf(edit));
    } else if (op == "remove_sample") {
      removeSample(over, id, property(edit), timeOf(edit));
    } else if (op == "transform") {
      transform(over, id, edit);
    } else if (op == "visibility") {
      std::string value = textMember(edit, "value");
      if (value != "invisible" && value != "inherited")
        throw RequestError(400, "Visibility is \"invisible\" or \"inherited\".");
      // The type is set here and not looked up through attribute(), which would refuse a prim
      // whose scene declares no visibility.
      AttributeOpinion& attr = over.attributes["visibility"];
      attr.typeName = "token";
      author(attr, value, timeOf(edit));
    } else if (op == "variant") {
      std::string set = textMember(edit, "set");
      std::string selection = textMember(edit, "selection");
      // The selection may be empty, but the set needs a name. A later edit of the same set
      // replaces the choice.
      if (!isIdentifier(set) || (!selection.empty() && !isVariantName(selection)))
        throw RequestError(400, "Not a variant set and choice of this scene.");
      over.variantSelections[set] = selection;
    } else {
      throw RequestError(400, "Unknown edit " + op + ".");
    }
  }

 private:
  static std::string property(const Json& edit) {
    std::string name = textMember(edit, "property");
    if (!isNamespacedIdentifier(name)) throw RequestError(400, "Not a property name: " + name);
    return name;
  }

  // The attribute's opinion in the layer, typed as the scene types it.
  AttributeOpinion& attribute(PrimOver& over, uint32_t prim, const std::string& name) {
    AttributeOpinion& attr = over.attributes[name];
    // An empty type marks an entry no edit has typed yet. One that an earlier transform made
    // already has its type, so it is accepted even if the scene has no such attribute.
    if (attr.typeName.empty()) {
      const Value* type = scene_.stage->propertyField(prim, name, fields::kTypeName);
      const std::string* text = type ? textOf(*type) : nullptr;
      if (!text) throw RequestError(400, "The prim has no attribute " + name + ".");
      attr.typeName = *text;
      const Value* variability = scene_.stage->propertyField(prim, name, fields::kVariability);
      auto* v = variability ? variability->get<Variability>() : nullptr;
      // An attribute without a variability opinion counts as varying.
      attr.uniform = v && *v == Variability::Uniform;
    }
    return attr;
  }

  // An over cannot take away a weaker layer's sample, so the layer holds all the others.
  void removeSample(PrimOver& over, uint32_t prim, const std::string& name,
                    std::optional<double> time) {
    if (!time) throw RequestError(400, "The edit needs a time.");
    AttributeOpinion& attr = attribute(over, prim, name);
    // The edit layer is the strongest: it takes over the samples at the times they play at.
    if (attr.samples.empty())
      for (const auto& [t, value] : stageSamples(*scene_.stage, prim, name))
        attr.samples[t] = plainValue(*value);
    // The time must equal a stored one exactly: with samples at 1 and 2, removing 1 leaves 2,
    // while 1.5 is refused.
    if (attr.samples.erase(*time) == 0)
      throw RequestError(400, "The attribute " + name + " has no sample at that time.");
  }

  void transform(PrimOver& over, uint32_t prim, const Json& edit) {
    auto time = timeOf(edit);
    bool any = false;
    for (const auto& [member, name] : kPlacementOps) {
      // A transform may carry just some of the three; a missing one keeps the opinion it has.
      if (!edit.contains(member)) continue;
      const Json& value = edit[member];
      size_t size = std::string_view(member) == "quaternion" ? 4 : 3;
      if (!value.is_array() || value.size() != size)
        throw RequestError(
            400, std::string("The ") + member + " needs " + std::to_string(size) + " numbers.");
      AttributeOpinion& attr = over.attributes[name];
      attr.typeName = size == 4 ? "quatf" : "double3";
      author(attr, value, time);
      any = true;
    }
    if (!any) throw RequestError(400, "The transform changes nothing.");
    // The placement operations apply after the prim's own ones.
    Json order = Json::array();
    // The layer's order replaces the scene's whole list, so it has to start from the prim's
    // existing operations or they would stop applying.
    ResolvedValue current = scene_.stage->attribute(prim, "xformOpOrder");
    if (current) order = plainValue(*current.value);
    if (!order.is_array()) order = Json::array();
    for (const auto& [member, name] : kPlacementOps) {
      // The order is read from the stage, which knows nothing of earlier edits in this batch, so
      // the over is checked as well. If one edit sets scale and the next translation, the second
      // finds both here and lists both.
      bool present = over.attributes.count(name) > 0 ||
                     scene_.stage->propertyField(prim, name, fields::kTypeName) != nullptr;
      // An operation the scene already lists is not added again, as it would then apply twice.
      if (present && std::find(order.begin(), order.end(), Json(name)) == order.end())
        order.push_back(name);
    }
    AttributeOpinion& ops = over.attributes["xformOpOrder"];
    ops.typeName = "token[]";
    ops.uniform = true;
    // Written as the default value even when the edit has a time, since the attribute is uniform
    // and cannot vary over time.
    ops.value = order;
  }

  const OpenScene& scene_;
  OverLayer& out_;
};

}  // namespace

OverLayer editLayer(const OpenScene& scene, const std::string& sublayer, const Json& edits) {
  if (!edits.is_array() || edits.empty()) throw RequestError(400, "There are no edits to save.");
  OverLayer out;
  // Opened on its own the layer is the root: without these the scene would change units and
  // read its values at another time.
  if (const Spec* source = rootSpec(scene))
    for (const char* field : kStageFields)
      if (const Value* v = source->field(field)) {
        // Values that are neither text nor number in plain form are left out of the metadata.
        Json value = plainValue(*v);
        if (value.is_string() || value.is_number()) out.metadata[field] = value;
      }
  out.sublayers.push_back(sublayer);
  Builder builder(scene, out);
  for (const Json& edit : edits) builder.apply(edit);
  return out;
}

}  // namespace usd::runtime
