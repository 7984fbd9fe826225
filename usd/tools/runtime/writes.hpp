#pragma once
// The workspace's writes: an edit layer over the scene from its queued edits, the scene as a web
// model (GLB) or another USD form, a selection as a web model, a glTF model as USD. Also the GLB
// the animated preview plays, handed back without being written.
#include "open_scene.hpp"
#include "views.hpp"

namespace usd::runtime {

inline constexpr size_t kMaxEdits = 128;

Json write(SceneCache& scenes, const std::string& root, const Json& request);

// {glb (base64), revision, warnings, unsupported}; a `revision` text that is not the scene's
// answers 409.
Json preview(SceneCache& scenes, const std::string& root, const std::string& path,
             const Json& revision);

}  // namespace usd::runtime
