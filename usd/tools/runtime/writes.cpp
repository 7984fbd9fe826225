/*
 * Turns a write request into bytes and stores them at one path of the project. write() validates
 * the request, gets the scene from the cache or converts a glTF file directly, and lets one
 * builder per action fill a Written. The output is checked and written last, so a request that
 * fails earlier leaves the existing output as it was. preview() shares the GLB path but returns
 * the bytes as base64. GLB output composes a second stage, because building the drawable scene
 * consumes the stage it is given.
 */
#include "writes.hpp"

#include <filesystem>

#include "edit_layer.hpp"
#include "exports.hpp"
#include "glb_writer.hpp"
#include "io/errors.hpp"
#include "layer/path.hpp"
#include "load/resolver.hpp"
#include "scene/scene.hpp"

namespace usd::runtime {
namespace {

// The source as the output's folder names it.
std::string relativeTo(const std::string& output, const std::string& source) {
  // Purely lexical, the disk is not consulted. For the output shots/edit.usda, the source
  // shots/scene.usda becomes ./scene.usda and lib/a.usda becomes ../lib/a.usda. The leading ./
  // matters: USD treats a bare relative name as a search path instead of anchoring it to the layer
  // that names it.
  auto folder = std::filesystem::path(output).parent_path();
  auto relative = std::filesystem::path(source).lexically_relative(folder).generic_string();
  return relative.starts_with("../") ? relative : "./" + relative;
}

// An existing output is replaced only when the caller names the content it replaces.
void checkOutput(const ProjectFiles& files, const std::string& output, const Json& request) {
  auto existing = files.read(output);
  if (!existing) {
    // Something is there but gave no content, so there is no hash the caller could have named:
    // refuse it.
    if (std::filesystem::exists(files.onDisk(output)))
      throw RequestError(409, output + " already exists. Choose another name.");
    return;
  }
  // The hash is the same one write() returns as outputRevision, so a caller can send that value
  // back to replace its own earlier output.
  bool named = request.contains("outputRevision") && request["outputRevision"].is_string() &&
               request["outputRevision"].get<std::string>() == contentHash(*existing);
  if (!named) throw RequestError(409, output + " already exists. Choose another name.");
}

constexpr uint32_t kMaxPlacedPrims = 1'000'000;

// What every builder hands to write(). The builders fill it by position, so the member order
// matters; the defaults keep both lists as empty arrays in the answer when a builder has nothing
// to report, as for an edit layer.
struct Written {
  std::string bytes;
  Json warnings = Json::array(), unsupported = Json::array();
};

Written editOutput(const OpenScene& scene, const std::string& path, const std::string& output,
                   const Json& request) {
  if (!output.ends_with(".usda")) throw RequestError(400, "An edit layer is a .usda file.");
  // The conditional yields a copy whose life the reference extends. Absent edits become null, skip
  // the count check and go to editLayer as null; an array of 128 passes and one of 129 is refused.
  const Json& edits = request.contains("edits") ? request["edits"] : Json();
  if (edits.is_array() && edits.size() > kMaxEdits)
    throw RequestError(400, "Save your changes before adding more.");
  return {writeUsda(editLayer(scene, relativeTo(output, path), edits))};
}

// 64 MiB, applied to packaged images and project files alike.
constexpr uint64_t kMaxTextureBytes = 64ull << 20;

// Images by their resolved location: project files, or files inside a package the scene read.
TextureReader textureReader(const ProjectFiles& files, Scene& scene) {
  // Captures both arguments by reference, so the reader must not outlive them. A nullopt means the
  // image could not be had; exceptions are turned into that too, so one bad texture does not end
  // the export here.
  return [&files, &scene](const std::string& location) -> std::optional<std::string> {
    try {
      if (resolver::isPackageRelative(location)) {
        auto bytes = scene.packagedFile(location, static_cast<double>(kMaxTextureBytes));
        if (!bytes) return std::nullopt;
        return std::string(bytes->view());
      }
      std::string path = ProjectFiles::checked(projectPathOf(location));
      std::error_code error;
      // The size is asked for before reading, so an oversized image is never loaded. The
      // error_code form reports a missing file without throwing.
      auto size = std::filesystem::file_size(files.onDisk(path), error);
      if (error || size > kMaxTextureBytes) return std::nullopt;
      return files.read(path);
    } catch (const std::exception&) {
      return std::nullopt;  // outside the project, malformed, or past the package's limits
    }
  };
}

// The drawable scene needs a stage of its own: the cached one stays with the views.
GlbOutput sceneGlb(const ProjectFiles& files, const OpenScene& cached,
                   const std::string& under = "") {
  auto fresh = openScene(files, cached.path);
  // The files may have changed after the cached scene was read; without this check the GLB could
  // show other content than the revision the caller named.
  if (fresh->revision != cached.revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  try {
    auto drawable = Scene::build(std::move(fresh->stage), kMaxPlacedPrims);
    return writeGlb(*drawable, textureReader(files, *drawable), under);
  } catch (const ReadError& e) {
    // Covers building and writing the drawable scene. openScene runs outside the try, so its
    // errors reach the caller unchanged.
    throw RequestError(422, e.what());
  }
}

Written glbOutput(const ProjectFiles& files, const OpenScene& cached, const std::string& output,
                  const std::string& under = "") {
  // Compared in lower case, so model.GLB is accepted too.
  if (!lowered(output).ends_with(".glb")) throw RequestError(400, "A web model is a .glb file.");
  GlbOutput glb = sceneGlb(files, cached, under);
  return {std::move(glb.bytes), glb.warnings, glb.unsupported};
}

// A selection: the prim and its children with the materials bound to them, placed as in the
// scene.
Written extractOutput(const ProjectFiles& files, const OpenScene& scene, const std::string& output,
                      const Json& request) {
  std::string prim = requestText(request, "prim");
  auto path = Path::parse(prim);
  // The path must name a prim: the root, a property path, or a prim the composed stage does not
  // hold answers 400.
  if (!path || path->isRoot() || path->isProperty() || scene.stage->find(prim) == kNoPrim)
    throw RequestError(400, prim + " is not an object of the scene.");
  // A missing format reads as null and falls through to the USD export below.
  if (request.value("format", Json()) == "glb") return glbOutput(files, scene, output, prim);
  Exported exported = extractScene(files, scene, prim, output, outputFormat(request, output));
  return {std::move(exported.bytes), exported.warnings, exported.unsupported};
}

// Standard base64, three bytes to four digits, with = for missing bytes. The two bytes "Ma" give n
// = 0x4d6100, whose digits 19, 22 and 4 make TWE=. The casts to uint8_t keep bytes of 0x80 and
// above from being sign-extended into the higher bits.
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

Json write(SceneCache& scenes, const std::string& root, const Json& request) {
  if (!request.is_object()) throw RequestError(400, "The write must be a JSON record.");
  std::string action = requestText(request, "action");
  if (action != "edit" && action != "to_glb" && action != "convert" && action != "from_gltf" &&
      action != "extract")
    throw RequestError(501, "The " + action + " export is not available yet.");
  ProjectFiles files(root);
  std::string path = ProjectFiles::checked(requestText(request, "path"));
  std::string output = ProjectFiles::checked(requestText(request, "output"));
  // Both names have passed through checked() by now, so they are compared in the form it returns.
  if (output == path) throw RequestError(400, "The output must be another file than the scene.");
  std::string revision = requestText(request, "revision");
  Written written;
  // The files the result was made from, gathered by either branch for the check before writing.
  std::vector<std::string> read;
  if (action == "from_gltf") {
    std::string source = lowered(path);
    if (!source.ends_with(".glb") && !source.ends_with(".gltf"))
      throw RequestError(400, "Only glTF models (.glb or .gltf) are converted from glTF.");
    Exported exported = convertGltf(files, path, revision, output, outputFormat(request, output));
    written = {std::move(exported.bytes), exported.warnings, exported.unsupported};
    read = std::move(exported.read);
  } else {
    auto scene = scenes.get(root, path);
    if (revision != scene->revision)
      throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
    for (const SceneFile& f : scene->files) read.push_back(f.path);
    if (action == "extract") {
      written = extractOutput(files, *scene, output, request);
    } else if (action == "convert") {
      // Only a JSON true flattens; an absent member, a 1 or the text "true" leaves it off.
      bool flatten = request.contains("flatten") && request["flatten"].is_boolean() &&
                     request["flatten"].get<bool>();
      Exported exported =
          convertScene(files, *scene, output, outputFormat(request, output), flatten);
      written = {std::move(exported.bytes), exported.warnings, exported.unsupported};
    } else {
      written = action == "edit" ? editOutput(*scene, path, output, request)
                                 : glbOutput(files, *scene, output);
    }
  }
  // An output that is also an input would overwrite part of its own source, such as a sublayer.
  // This is refused even when outputRevision matches, and has to wait until here because a glTF
  // conversion reports its files only once it is done.
  for (const std::string& f : read)
    if (f == output) throw RequestError(400, "The scene reads " + output + " itself.");
  checkOutput(files, output, request);
  files.writeAtomically(output, written.bytes);
  return {{"output", output},
          {"outputRevision", contentHash(written.bytes)},
          {"bytes", written.bytes.size()},
          {"result", {{"warnings", written.warnings}, {"unsupported", written.unsupported}}}};
}

Json preview(SceneCache& scenes, const std::string& root, const std::string& path,
             const Json& revision) {
  auto scene = scenes.get(root, path);
  // Here the revision is optional: anything but a text skips the comparison.
  if (revision.is_string() && revision.get<std::string>() != scene->revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  // The temporary ProjectFiles lives until this statement ends, which covers the texture reader's
  // use of it.
  GlbOutput glb = sceneGlb(ProjectFiles(root), *scene);
  return {{"glb", base64(glb.bytes)},
          {"revision", scene->revision},
          {"warnings", glb.warnings},
          {"unsupported", glb.unsupported}};
}

}  // namespace usd::runtime
