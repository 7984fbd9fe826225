#include "exports.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "asset_paths.hpp"
#include "crate_writer.hpp"
#include "flat_scene.hpp"
#include "formats/text/text_reader.hpp"
#include "gltf_model.hpp"
#include "io/errors.hpp"
#include "layer_usda.hpp"
#include "load/resolver.hpp"
#include "model_usda.hpp"
#include "zip_writer.hpp"

namespace usd::runtime {
namespace {

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().generic_string();
}

std::string stemOf(const std::string& path) {
  return std::filesystem::path(path).stem().generic_string();
}

// The scene's files as they are on disk now, checked to be the ones its revision was taken of.
std::vector<std::string> sceneBytes(const ProjectFiles& files, const OpenScene& scene) {
  std::vector<std::string> out;
  uint64_t hash = kHashSeed;
  for (const SceneFile& file : scene.files) {
    auto bytes = files.read(file.path);
    if (!bytes)
      throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
    hash = hashMix(hashMix(hash, file.path), *bytes);
    out.push_back(std::move(*bytes));
  }
  if (hashText(hash) != scene.revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  return out;
}

// A package holds its root layer first, as a binary layer named after the output; when the
// package holds a file of that name, the root takes another, since a reader finds the first entry
// of a name and the file would be hidden.
std::string package(const std::string& output, const std::string& rootLayer,
                    std::vector<tools::ZipEntry> rest = {}) {
  auto taken = [&rest](const std::string& name) {
    return std::any_of(rest.begin(), rest.end(),
                       [&name](const tools::ZipEntry& e) { return e.name == name; });
  };
  std::string name = stemOf(output) + ".usdc";
  for (int n = 2; taken(name); ++n) name = stemOf(output) + "-" + std::to_string(n) + ".usdc";
  rest.insert(rest.begin(), {name, rootLayer});
  return tools::writeZip(rest);
}

// Files inside the source package that a package copy names, by their place in it.
using FromSourcePackage = std::set<std::string>;

// A package copy does not hold the source package, so a file the copy names inside it moves into
// the copy at its place in the source package; other paths are named from the copy's folder.
AssetRebase packageRebase(const OpenScene& scene, const std::string& output,
                          FromSourcePackage& carried) {
  AssetRebase fromFolder = rebaseTo(output);
  std::string source = locationOf(scene.path);
  return [fromFolder, source, &carried](const std::string& anchor, const std::string& path) {
    auto location = resolver::resolve(anchor, path);
    if (!location || !resolver::isPackageRelative(*location) ||
        resolver::fetchedFile(*location) != source)
      return fromFolder(anchor, path);
    std::string inner = resolver::splitOuter(*location).second;
    std::string file = resolver::fetchedFile(inner);  // a nested package is carried whole
    carried.insert(file);
    return "./" + inner;
  };
}

// A file of the scene's own package; nothing when it is missing or cannot be read (compressed,
// encrypted, a damaged nested package).
std::optional<std::string> sourcePackageFile(const OpenScene& scene, const std::string& name) {
  try {
    auto source = scene.stage->loader()->package(locationOf(scene.path));
    const PackageEntry* entry = source ? source->find(name) : nullptr;
    if (!entry) return std::nullopt;
    return std::string(source->read(*entry).view());
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

// A layer in the chosen form; a package also holds the files the scene reads, at their places
// relative to `folder`, the one the layer names them from, and the files `carried` out of the
// source package. What cannot be carried is listed.
std::string layerBytes(const Layer& layer, const std::string& output, const std::string& format,
                       const OpenScene& scene, const std::vector<std::string>& bytes,
                       const std::string& folder, Exported& out,
                       const FromSourcePackage& carried = {}) {
  if (format == "usda") {
    LayerText text = writeLayerUsda(layer);
    for (auto& item : text.leftOut) out.unsupported.push_back(item + " is not written as text");
    return std::move(text.text);
  }
  std::string binary = tools::writeCrateLayer(layer);
  if (format == "usdc") return binary;
  std::vector<tools::ZipEntry> entries;
  std::set<std::string> names;
  for (size_t i = 1; i < scene.files.size(); ++i) {
    std::string relative = std::filesystem::path(scene.files[i].path)
                               .lexically_relative(folder.empty() ? "." : folder)
                               .generic_string();
    if (relative.starts_with("../")) {
      out.unsupported.push_back(scene.files[i].path + ": outside the copy's folder, not packaged");
    } else {
      entries.push_back({relative, bytes[i]});
      names.insert(relative);
    }
  }
  for (const std::string& name : carried) {
    auto packed = sourcePackageFile(scene, name);
    if (!packed) {
      out.unsupported.push_back(scene.path + "[" + name + "]: could not be read, not packaged");
    } else if (!names.insert(name).second) {
      out.unsupported.push_back(scene.path + "[" + name +
                                "]: another file of the copy has its name, not packaged");
    } else {
      entries.push_back({name, std::move(*packed)});
    }
  }
  return package(output, binary, std::move(entries));
}

// A scene as one layer (see flattenStage) in the chosen form.
std::string flatBytes(const ProjectFiles& files, const OpenScene& scene, const std::string& under,
                      const std::string& output, const std::string& format, Exported& out) {
  std::vector<std::string> bytes = sceneBytes(files, scene);
  for (const SceneFile& file : scene.files) out.read.push_back(file.path);
  FromSourcePackage carried;
  FlatScene flat =
      flattenStage(*scene.stage, under,
                   format == "usdz" ? packageRebase(scene, output, carried) : rebaseTo(output));
  for (auto& text : flat.warnings) out.warnings.push_back(std::move(text));
  return layerBytes(flat.layer, output, format, scene, bytes, folderOf(output), out, carried);
}

}  // namespace

std::string outputFormat(const nlohmann::json& request, const std::string& output) {
  std::string format = request.contains("format") && request["format"].is_string()
                           ? request["format"].get<std::string>()
                           : "";
  if (format != "usda" && format != "usdc" && format != "usdz")
    throw RequestError(400, "Choose usda, usdc or usdz as the format.");
  if (!lowered(output).ends_with("." + format))
    throw RequestError(400, "The output must end in ." + format + ".");
  return format;
}

Exported convertScene(const ProjectFiles& files, const OpenScene& scene, const std::string& output,
                      const std::string& format, bool flatten) {
  Exported out;
  if (flatten) {
    out.bytes = flatBytes(files, scene, "", output, format, out);
    return out;
  }
  std::vector<std::string> bytes = sceneBytes(files, scene);
  for (const SceneFile& file : scene.files) out.read.push_back(file.path);
  const StackLayer& root = scene.stage->stack(0).layers().front();
  if (lowered(scene.path).ends_with(".usdz")) {
    if (format == "usdz") {
      out.bytes = bytes[0];
      return out;
    }
    // The package's own layer, naming what it reads inside the package from the copy's place.
    Layer unpacked = *root.layer;
    rebaseLayer(unpacked, root.anchor, rebaseTo(output));
    out.warnings.push_back("The copy reads its layers and textures from " + scene.path +
                           ": keep the package beside it.");
    out.bytes = layerBytes(unpacked, output, format, scene, bytes, folderOf(output), out);
    return out;
  }
  if (format == "usda" && bytes[0].starts_with("#usda")) {
    out.bytes = bytes[0];
  } else {
    out.bytes = layerBytes(*root.layer, output, format, scene, bytes, folderOf(scene.path), out);
    if (format == "usdz") return out;
  }
  if (scene.files.size() > 1 && folderOf(output) != folderOf(scene.path))
    out.warnings.push_back("The copy names the files it uses as the scene does: keep it in " +
                           (folderOf(scene.path).empty() ? std::string("the project's top folder")
                                                         : folderOf(scene.path)) +
                           " so that they are found.");
  return out;
}

Exported extractScene(const ProjectFiles& files, const OpenScene& scene, const std::string& prim,
                      const std::string& output, const std::string& format) {
  Exported out;
  out.bytes = flatBytes(files, scene, prim, output, format, out);
  return out;
}

Exported convertGltf(const ProjectFiles& files, const std::string& path,
                     const std::string& revision, const std::string& output,
                     const std::string& format) {
  auto bytes = files.read(path);
  if (!bytes) throw RequestError(404, path + " was not found.");
  if (contentHash(*bytes) != revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  Exported out;
  out.read.push_back(path);
  std::string folder = folderOf(path);
  GltfFileReader buffers = [&](const std::string& uri) -> std::optional<std::string> {
    try {
      std::string relative = ProjectFiles::checked(folder.empty() ? uri : folder + "/" + uri);
      auto data = files.read(relative);
      if (data) out.read.push_back(relative);
      return data;
    } catch (const RequestError&) {
      return std::nullopt;  // a buffer outside the project reads as missing
    }
  };
  GltfModel model = readGltfModel(*bytes, lowered(path).ends_with(".glb"), buffers);
  for (auto& text : model.warnings) out.warnings.push_back(std::move(text));
  for (auto& text : model.unsupported) out.unsupported.push_back(std::move(text));
  std::string text = writeModelUsda(model);
  if (format == "usda") {
    out.bytes = std::move(text);
    return out;
  }
  std::string binary;
  try {
    binary = tools::writeCrateLayer(readTextLayer(text, locationOf(output)));
  } catch (const ReadError& e) {
    throw RequestError(422, std::string("The converted model could not be written: ") + e.what());
  }
  out.bytes = format == "usdc" ? std::move(binary) : package(output, binary);
  return out;
}

}  // namespace usd::runtime
