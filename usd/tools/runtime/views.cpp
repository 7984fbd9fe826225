/*
 * Builds the JSON answers for reading an opened scene: its file list, a summary, and the paged
 * views of prims, properties, variants, layers and samples. readView checks the revision, picks
 * the view, builds its complete item list and lets page() cut out the part the query's cursor and
 * limit ask for. Values of the composed stage pass through plainValue to become JSON. Queries that
 * cannot be met throw RequestError with the status to answer.
 */
#include "views.hpp"

#include <charconv>

#include "layer/field_table.hpp"
#include "prim_opinions.hpp"

namespace usd::runtime {
namespace {

constexpr size_t kMaxLimit = 1000;

// Groups the flat numbers by the shape's component count: six numbers of a three-component array
// shape give two lists of three. One-component elements stay bare numbers. Numbers left over after
// the last full element are dropped, and a single value with too few gives null.
Json numbersJson(const Numbers& n) {
  unsigned per = componentCount(n.shape);
  auto element = [&](size_t start) -> Json {
    if (per == 1) return n.at(start);
    Json out = Json::array();
    for (size_t i = 0; i < per; ++i) out.push_back(n.at(start + i));
    return out;
  };
  if (!n.array) return n.size() >= per ? element(0) : Json();
  Json out = Json::array();
  for (size_t i = 0; i + per <= n.size(); i += per) out.push_back(element(i));
  return out;
}

// A cursor is the index of the next item as decimal text; a missing or null one starts at 0.
size_t cursorOf(const Json& query) {
  if (!query.contains("cursor") || query["cursor"].is_null()) return 0;
  if (!query["cursor"].is_string())
    throw RequestError(400, "The cursor is not one this scene gave.");
  const std::string& text = query["cursor"].get_ref<const std::string&>();
  size_t at = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), at);
  // The end test refuses trailing characters, so "12x" fails although its digits parse; a number
  // too large for size_t fails through ec.
  if (ec != std::errc() || end != text.data() + text.size())
    throw RequestError(400, "The cursor is not one this scene gave.");
  return at;
}

// Limits above kMaxLimit are lowered without an error: 5000 gives pages of 1000.
size_t limitOf(const Json& query, size_t fallback) {
  if (!query.contains("limit")) return fallback;
  if (!query["limit"].is_number_integer() || query["limit"].get<int64_t>() < 1)
    throw RequestError(400, "The limit must be a positive whole number.");
  return std::min<size_t>(query["limit"].get<size_t>(), kMaxLimit);
}

// One page of `items` from the query's cursor; `nextCursor` only when more follow.
Json page(Json items, const Json& query, size_t fallbackLimit) {
  size_t start = cursorOf(query);
  size_t limit = limitOf(query, fallbackLimit);
  // A start equal to the size passes and gives an empty page, as the first page of an empty list
  // needs.
  if (start > items.size()) throw RequestError(400, "The cursor is not one this scene gave.");
  size_t end = std::min(items.size(), start + limit);
  Json out = {{"items", Json(items.begin() + static_cast<std::ptrdiff_t>(start),
                             items.begin() + static_cast<std::ptrdiff_t>(end))}};
  // With 150 items and a limit of 64, the pages carry the cursors "64" and "128", and the last one
  // holds 22 items and no cursor.
  if (end < items.size()) out["nextCursor"] = std::to_string(end);
  return out;
}

std::string textField(const Json& query, const char* name) {
  if (!query.contains(name) || !query[name].is_string())
    throw RequestError(400, std::string("The query needs a ") + name + ".");
  return query[name].get<std::string>();
}

uint32_t primOf(const OpenScene& scene, const Json& query) {
  std::string path = textField(query, "prim");
  uint32_t id = scene.stage->find(path);
  // Prim 0 is the root that prims() starts below, so it is refused here just as it is left out of
  // that list.
  if (id == kNoPrim || id == 0) throw RequestError(404, "The scene has no prim " + path + ".");
  return id;
}

// The colon matters: "xformOp:translate" counts, "xformOpOrder" does not.
bool isSampledMotion(const std::string& property) {
  return property == "points" || property.starts_with("xformOp:");
}

// The axis and unit come from the stage and are present in each summary. The timing fields are
// read from the scene's own root layer and left out when it has no number for them.
Json summary(const OpenScene& scene) {
  Json result = {{"upAxis", scene.stage->upAxis()},
                 {"metersPerUnit", scene.stage->metersPerUnit()}};
  if (const Spec* root = rootSpec(scene)) {
    for (const char* name : {"framesPerSecond", "startTimeCode", "endTimeCode"}) {
      const Value* value = root->field(name);
      if (auto number = value ? numberOf(*value) : std::nullopt) result[name] = *number;
    }
  }
  return result;
}

// Lists parents before their children, in child order, with an explicit stack in place of
// recursion. Children are pushed in reverse because the last one pushed is taken first: A with
// child B, followed by a sibling C, gives A, B, C.
Json prims(const OpenScene& scene) {
  Json items = Json::array();
  std::vector<uint32_t> stack(scene.stage->prim(0).children.rbegin(),
                              scene.stage->prim(0).children.rend());
  while (!stack.empty()) {
    uint32_t id = stack.back();
    stack.pop_back();
    const ComposedPrim& p = scene.stage->prim(id);
    items.push_back({{"path", p.path.text()}, {"type", p.typeName}});
    stack.insert(stack.end(), p.children.rbegin(), p.children.rend());
  }
  return items;
}

Json properties(const OpenScene& scene, uint32_t prim) {
  const Stage& stage = *scene.stage;
  std::vector<std::string> names = propertyNames(stage, prim);
  // Sorted so that the indexes used as cursors mean the same item from one page request to the
  // next.
  std::sort(names.begin(), names.end());
  Json items = Json::array();
  for (const std::string& name : names) {
    const Value* type = stage.propertyField(prim, name, fields::kTypeName);
    const std::string* typeText = type ? textOf(*type) : nullptr;
    // A property without a type name is shown as a relationship, with an empty type, a null value
    // and a sample count of 0.
    Json item = {{"name", name}, {"kind", typeText ? "attribute" : "relationship"}};
    item["type"] = typeText ? *typeText : "";
    ResolvedValue value = typeText ? stage.attribute(prim, name) : ResolvedValue{};
    item["value"] = value ? plainValue(*value.value) : Json();
    Json targets = Json::array();
    for (const Path& t : stage.targets(prim, name, typeText != nullptr))
      targets.push_back(t.text());
    item["targets"] = targets;
    // Counts what the samples view would list, so an attribute whose strongest value is a default
    // shows 0 even if a weaker layer has samples.
    item["sampleCount"] = typeText ? stageSamples(stage, prim, name).size() : 0;
    items.push_back(std::move(item));
  }
  return items;
}

// Every layer composition read, packaged ones included, each once.
std::vector<const Layer*> stageLayers(const Stage& stage) {
  std::vector<const Layer*> out;
  for (uint32_t i = 0; i < stage.stackCount(); ++i)
    for (const StackLayer& layer : stage.stack(i).layers())
      if (std::find(out.begin(), out.end(), layer.layer.get()) == out.end())
        out.push_back(layer.layer.get());
  return out;
}

// The first spec that names the set wins, so the result relies on the walk going strongest first.
// The optional tells an empty selection, which still hides weaker ones, from no selection yet;
// both are returned as an empty text.
std::string strongestSelection(const Stage& stage, uint32_t prim, const std::string& set) {
  std::optional<std::string> selection;
  forEachOpinionSpec(stage, prim, [&](const Opinion&, const Spec& spec) {
    const Value* v = selection ? nullptr : spec.field(fields::kVariantSelection);
    const VariantSelections* s = v ? v->get<VariantSelections>() : nullptr;
    if (!s) return;
    auto it = s->selections.find(set);
    if (it != s->selections.end()) selection = it->second;
  });
  return selection.value_or("");
}

Json variants(const OpenScene& scene, uint32_t prim) {
  const Stage& stage = *scene.stage;
  std::vector<std::string> sets;
  // Set names are gathered from two fields, so a set found in either one is listed.
  forEachOpinionSpec(stage, prim, [&](const Opinion&, const Spec& spec) {
    addNames(spec.field(fields::kVariantSetNames), sets);
    addNames(spec.field(fields::kVariantSetChildren), sets);
  });
  Json items = Json::array();
  for (const std::string& set : sets) {
    std::vector<std::string> choices;
    // Choices live on the variant set's spec, at each opinion's own path in its stack's layers.
    for (const Opinion& opinion : stage.prim(prim).opinions)
      for (const StackLayer& layer : stage.stack(opinion.stack).layers())
        if (const Spec* spec = layer.layer->spec(opinion.path.variantSet(set)))
          addNames(spec->field(fields::kVariantChildren), choices);
    items.push_back(
        {{"name", set}, {"selection", strongestSelection(stage, prim, set)}, {"choices", choices}});
  }
  return items;
}

Json layersView(const OpenScene& scene) {
  Json items = Json::array();
  for (const SceneFile& file : scene.files) {
    // The scene's files include textures, which have no layer to look into.
    if (!isUsdPath(file.path)) continue;
    Json sublayers = Json::array();
    // A file whose layer, root spec or sublayer field is absent is still listed, with an empty
    // sublayer list.
    if (auto layer = scene.stage->loader()->layer(locationOf(file.path)))
      if (const Spec* root = layer->spec(Path::root()))
        if (const Value* v = root->field(fields::kSubLayers))
          if (auto* texts = v->get<Texts>())
            for (const auto& t : texts->items) sublayers.push_back(t);
    items.push_back({{"path", file.path}, {"sublayers", sublayers}});
  }
  return items;
}

Json samples(const OpenScene& scene, uint32_t prim, const std::string& property) {
  Json items = Json::array();
  for (const auto& [time, value] : stageSamples(*scene.stage, prim, property))
    items.push_back({{"time", time}, {"value", plainValue(*value)}});
  return items;
}

}  // namespace

// The spec belongs to the layer, so the pointer must not be kept beyond the layer's life. Null
// when the loader gives no layer for the scene's path.
const Spec* rootSpec(const OpenScene& scene) {
  auto layer = scene.stage->loader()->layer(locationOf(scene.path));
  return layer ? layer->spec(Path::root()) : nullptr;
}

// Tries the value kinds in turn; one that is none of these, such as time samples, becomes null. A
// single text with no item gives an empty text, not null.
Json plainValue(const Value& value) {
  if (auto* n = value.get<Numbers>()) return numbersJson(*n);
  if (auto* t = value.get<Texts>()) {
    if (t->array) return t->items;
    return t->items.empty() ? "" : t->items.front();
  }
  if (auto* p = value.get<Path>()) return p->text();
  if (auto* list = value.get<PathList>()) {
    Json out = Json::array();
    for (const Path& p : list->items) out.push_back(p.text());
    return out;
  }
  return Json();
}

// Motion is looked for in the specs of the layers and not in the composed prims, so samples that a
// stronger opinion overrides still mark the scene as animated.
Json filesView(const OpenScene& scene) {
  Json files = Json::array();
  for (const SceneFile& f : scene.files) files.push_back({{"path", f.path}, {"bytes", f.bytes}});
  bool animated = false;
  for (const Layer* layer : stageLayers(*scene.stage)) {
    for (const auto& [path, spec] : layer->specs) {
      if (spec.type != SpecType::Attribute || !isSampledMotion(path.name())) continue;
      const Value* v = spec.field(fields::kTimeSamples);
      const TimeSamples* sampled = v ? v->get<TimeSamples>() : nullptr;
      // One sample holds a single value for all times, so motion takes at least two.
      if (sampled && sampled->samples.size() > 1) animated = true;
    }
  }
  return {{"files", files}, {"animated", animated}};
}

// The counterpart of readView for files that are not USD: the revision hashes this file's bytes
// alone, and the result is empty.
Json fileSummary(const ProjectFiles& files, const std::string& path, const Json& query) {
  if (!query.is_object()) throw RequestError(400, "The query must be a JSON record.");
  if (query.contains("view")) throw RequestError(400, "Only USD files have scene views.");
  auto bytes = files.read(ProjectFiles::checked(path));
  if (!bytes) throw RequestError(404, path + " was not found.");
  return {{"revision", contentHash(*bytes)}, {"dependencies", 0}, {"result", Json::object()}};
}

Json readView(const OpenScene& scene, const Json& query) {
  if (!query.is_object()) throw RequestError(400, "The query must be a JSON record.");
  // The check applies only when the query gives a revision as text. Cursors are plain indexes into
  // lists rebuilt per request, so sending the revision along keeps the pages to one state of the
  // scene.
  if (query.contains("revision") && query["revision"].is_string() &&
      query["revision"].get<std::string>() != scene.revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  Json answer = {{"revision", scene.revision}};
  std::string view = query.contains("view") ? textField(query, "view") : "";
  if (view.empty()) {
    answer["result"] = summary(scene);
    // The scene's own file is in the list, so three files mean two dependencies.
    answer["dependencies"] = scene.files.size() - 1;
    return answer;
  }
  Json result;
  if (view == "prims") {
    result = page(prims(scene), query, 64);
  } else if (view == "properties") {
    result = page(properties(scene, primOf(scene, query)), query, 32);
  } else if (view == "variants") {
    result = page(variants(scene, primOf(scene, query)), query, 32);
  } else if (view == "layers") {
    result = page(layersView(scene), query, 32);
  } else if (view == "samples") {
    result = page(samples(scene, primOf(scene, query), textField(query, "property")), query, 16);
  } else {
    throw RequestError(400, "The scene has no view " + view + ".");
  }
  // The cursor moves from the page to the top of the answer, leaving just the items in the result.
  if (result.contains("nextCursor")) answer["nextCursor"] = result["nextCursor"];
  result.erase("nextCursor");
  answer["result"] = std::move(result);
  return answer;
}

}  // namespace usd::runtime
