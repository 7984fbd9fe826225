#include "exports.hpp"

#include <filesystem>

#include "crate_writer.hpp"
#include "formats/text/text_reader.hpp"
#include "gltf_model.hpp"
#include "io/errors.hpp"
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

// A package holds its root layer first, as a binary layer named after the output.
std::string package(const std::string& output, const std::string& rootLayer,
                    std::vector<tools::ZipEntry> rest = {}) {
  rest.insert(rest.begin(), {stemOf(output) + ".usdc", rootLayer});
  return tools::writeZip(rest);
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
  if (flatten) throw RequestError(501, "Combining layers into one scene is not available yet.");
  std::vector<std::string> bytes = sceneBytes(files, scene);
  Exported out;
  for (const SceneFile& file : scene.files) out.read.push_back(file.path);
  std::string source = lowered(scene.path);
  if (source.ends_with(".usdz")) {
    if (format != "usdz") throw RequestError(501, "Unpacking a package is not available yet.");
    out.bytes = bytes[0];
    return out;
  }
  if (format == "usda") {
    if (!bytes[0].starts_with("#usda"))
      throw RequestError(501, "A text copy of a binary scene is not available yet.");
    out.bytes = bytes[0];
  } else {
    auto root = scene.stage->loader()->layer(locationOf(scene.path));
    if (!root) throw RequestError(422, "The scene's own layer cannot be read.");
    std::string binary = tools::writeCrateLayer(*root);
    if (format == "usdc") {
      out.bytes = std::move(binary);
    } else {
      // The files it reads keep their places relative to the scene; those outside its folder
      // cannot be kept so inside the package.
      std::vector<tools::ZipEntry> entries;
      std::string folder = folderOf(scene.path);
      for (size_t i = 1; i < scene.files.size(); ++i) {
        std::string relative = std::filesystem::path(scene.files[i].path)
                                   .lexically_relative(folder.empty() ? "." : folder)
                                   .generic_string();
        if (relative.starts_with("../"))
          out.unsupported.push_back(scene.files[i].path +
                                    ": outside the scene's folder, not packaged");
        else
          entries.push_back({relative, bytes[i]});
      }
      out.bytes = package(output, binary, std::move(entries));
      return out;
    }
  }
  if (scene.files.size() > 1 && folderOf(output) != folderOf(scene.path))
    out.warnings.push_back("The copy names the files it uses as the scene does: keep it in " +
                           (folderOf(scene.path).empty() ? std::string("the project's top folder")
                                                         : folderOf(scene.path)) +
                           " so that they are found.");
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
