#pragma once
// The read views of a composed scene, each answered one page at a time.
#include <nlohmann/json.hpp>

#include "open_scene.hpp"

namespace usd::runtime {

using Json = nlohmann::json;

// A request's text member `name`; a request without it answers 400.
inline std::string requestText(const Json& request, const char* name) {
  if (!request.contains(name) || !request[name].is_string())
    throw RequestError(400, std::string("The request needs a ") + name + ".");
  return request[name].get<std::string>();
}

// The files the scene reads, and whether transforms or points are sampled over time.
Json filesView(const OpenScene& scene);
// `query`: the workspace's read query ({} for the scene summary). Throws RequestError for an
// unknown view, prim or cursor, and 409 for a revision other than the scene's.
Json readView(const OpenScene& scene, const Json& query);

// The summary of a file that is not a scene (a glTF model to export): its revision alone. Other
// views answer 400; a missing file 404.
Json fileSummary(const ProjectFiles& files, const std::string& path, const Json& query);

// The scene's own file's layer metadata; null when composition did not keep it.
const Spec* rootSpec(const OpenScene& scene);

// A field value as plain JSON: numbers, arrays of numbers (quaternions x, y, z, w), texts and
// paths; other kinds as null.
Json plainValue(const Value& value);

}  // namespace usd::runtime
