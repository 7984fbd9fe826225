#pragma once
// Copies of a scene in another USD form: `convert` of a USD scene (as it is, unpacked from its
// package, or its layers combined), `extract` of a selection, `from_gltf` of a glTF model.
// Each answers the output's bytes and what it left out; nothing is written here.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "open_scene.hpp"

namespace usd::runtime {

struct Exported {
  std::string bytes;
  nlohmann::json warnings = nlohmann::json::array(), unsupported = nlohmann::json::array();
  std::vector<std::string> read;  // project files the export read, which it may not replace
};

// The format named by the request ("usda", "usdc" or "usdz"), which the output's extension must
// carry; throws RequestError 400 otherwise.
std::string outputFormat(const nlohmann::json& request, const std::string& output);

Exported convertScene(const ProjectFiles& files, const OpenScene& scene, const std::string& output,
                      const std::string& format, bool flatten);

// A prim and its children with the materials bound to them, as one layer (see flattenStage).
Exported extractScene(const ProjectFiles& files, const OpenScene& scene, const std::string& prim,
                      const std::string& output, const std::string& format);

// `revision`: the model's content hash as its summary answered it; another answers 409.
Exported convertGltf(const ProjectFiles& files, const std::string& path,
                     const std::string& revision, const std::string& output,
                     const std::string& format);

}  // namespace usd::runtime
