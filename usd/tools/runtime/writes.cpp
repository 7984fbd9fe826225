#include "writes.hpp"

#include <filesystem>

#include "edit_layer.hpp"

namespace usd::runtime {
namespace {

std::string text(const Json& request, const char* name) {
  if (!request.contains(name) || !request[name].is_string())
    throw RequestError(400, std::string("The request needs a ") + name + ".");
  return request[name].get<std::string>();
}

// The source as the output's folder names it.
std::string relativeTo(const std::string& output, const std::string& source) {
  auto folder = std::filesystem::path(output).parent_path();
  auto relative = std::filesystem::path(source).lexically_relative(folder).generic_string();
  return relative.starts_with("../") ? relative : "./" + relative;
}

// An existing output is replaced only when the caller names the content it replaces.
void checkOutput(const ProjectFiles& files, const std::string& output, const Json& request) {
  auto existing = files.read(output);
  if (!existing) {
    if (std::filesystem::exists(files.onDisk(output)))
      throw RequestError(409, output + " already exists. Choose another name.");
    return;
  }
  bool named = request.contains("outputRevision") && request["outputRevision"].is_string() &&
               request["outputRevision"].get<std::string>() == contentHash(*existing);
  if (!named) throw RequestError(409, output + " already exists. Choose another name.");
}

}  // namespace

Json write(SceneCache& scenes, const std::string& root, const Json& request) {
  if (!request.is_object()) throw RequestError(400, "The write must be a JSON record.");
  std::string action = text(request, "action");
  if (action != "edit") throw RequestError(501, "The " + action + " export is not available yet.");
  ProjectFiles files(root);
  std::string path = ProjectFiles::checked(text(request, "path"));
  std::string output = ProjectFiles::checked(text(request, "output"));
  if (!output.ends_with(".usda")) throw RequestError(400, "An edit layer is a .usda file.");
  if (output == path)
    throw RequestError(400, "The edit layer must be another file than the scene.");
  auto scene = scenes.get(root, path);
  if (text(request, "revision") != scene->revision)
    throw RequestError(409, "The scene changed since it was read. Refresh it and try again.");
  for (const SceneFile& f : scene->files)
    if (f.path == output) throw RequestError(400, "The scene reads " + output + " itself.");
  const Json& edits = request.contains("edits") ? request["edits"] : Json();
  if (edits.is_array() && edits.size() > kMaxEdits)
    throw RequestError(400, "Save your changes before adding more.");
  std::string layer = writeUsda(editLayer(*scene, relativeTo(output, path), edits));
  checkOutput(files, output, request);
  files.writeAtomically(output, layer);
  return {{"output", output},
          {"outputRevision", contentHash(layer)},
          {"bytes", layer.size()},
          {"result", {{"warnings", Json::array()}, {"unsupported", Json::array()}}}};
}

}  // namespace usd::runtime
