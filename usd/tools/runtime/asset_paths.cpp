/*
 * Rewrites the asset paths held in a layer's fields through a callback, so that they still lead to
 * their files from a new place. rebaseLayer picks out the fields that mayName accepts, edits a
 * copy of each value and sets back only those that changed. rebaseTo builds a callback that
 * resolves a path against its anchor, then names the result from the output's folder.
 */
#include "asset_paths.hpp"

#include <filesystem>

#include "layer/field_table.hpp"
#include "load/resolver.hpp"
#include "open_scene.hpp"

namespace usd::runtime {
namespace {

template <class Arc>
void rebaseArcs(ListOp<Arc>& op, const std::string& anchor, const AssetRebase& rebase) {
  // Deleted and ordered items are renamed too, since they match other items by path. An arc with
  // an empty path targets its own layer stack and names no file.
  for (auto* list : {&op.explicitItems, &op.addedItems, &op.deletedItems, &op.orderedItems,
                     &op.prependedItems, &op.appendedItems})
    for (Arc& arc : *list)
      if (!arc.assetPath.empty()) arc.assetPath = rebase(anchor, arc.assetPath);
}

// Copying every field would copy every array of the layer.
bool mayName(const std::string& field, const Value& value) {
  if (field == fields::kSubLayers) return true;
  if (auto* texts = value.get<Texts>()) return texts->kind == TextKind::Asset;
  if (auto* samples = value.get<TimeSamples>())
    return !samples->samples.empty() && mayName("", samples->samples.front().value);
  return value.get<ReferenceListOp>() || value.get<PayloadListOp>();
}

}  // namespace

AssetRebase rebaseTo(const std::string& output) {
  std::string folder = std::filesystem::path(output).parent_path().generic_string();
  return [folder](const std::string& anchor, const std::string& path) -> std::string {
    auto location = resolver::resolve(anchor, path);
    if (!location) return path;
    std::string fetched = resolver::fetchedFile(*location);
    std::string project = projectPathOf(fetched);
    if (project.empty()) return *location;
    // For the output shots/a.usda, tex/b.png becomes ../tex/b.png. shots/tex/b.png becomes
    // tex/b.png and gains ./ below, because USD may look up a bare relative path in its search
    // paths.
    std::string relative = std::filesystem::path(project)
                               .lexically_relative(folder.empty() ? "." : folder)
                               .generic_string();
    if (!relative.starts_with("../")) relative = "./" + relative;
    // The rest of the location after the fetched file, such as a path inside a package, is put
    // back unchanged.
    return relative + location->substr(fetched.size());
  };
}

void rebaseValue(Value& value, const std::string& anchor, const AssetRebase& rebase) {
  if (auto* texts = std::get_if<Texts>(&value.v); texts && texts->kind == TextKind::Asset) {
    for (std::string& item : texts->items)
      if (!item.empty()) item = rebase(anchor, item);
  } else if (auto* samples = std::get_if<TimeSamples>(&value.v)) {
    for (TimeSample& sample : samples->samples) rebaseValue(sample.value, anchor, rebase);
  } else if (auto* references = std::get_if<ReferenceListOp>(&value.v)) {
    rebaseArcs(*references, anchor, rebase);
  } else if (auto* payloads = std::get_if<PayloadListOp>(&value.v)) {
    rebaseArcs(*payloads, anchor, rebase);
  }
}

void rebaseLayer(Layer& layer, const std::string& anchor, const AssetRebase& rebase) {
  for (auto& [path, spec] : layer.specs) {
    std::vector<Field> named;
    // Gathered first, so that the walk over spec.fields() has ended before spec.set changes the
    // spec.
    for (const Field& field : spec.fields())
      if (mayName(field.name, field.value)) named.push_back(field);
    for (const Field& field : named) {
      Value value = field.value;
      if (field.name == fields::kSubLayers) {
        if (auto* texts = std::get_if<Texts>(&value.v))
          for (std::string& item : texts->items) item = rebase(anchor, item);
      } else {
        rebaseValue(value, anchor, rebase);
      }
      if (!(value == field.value)) spec.set(field.name, std::move(value));
    }
  }
}

}  // namespace usd::runtime
