#pragma once
// The workspace's writes: an edit layer over the scene from its queued edits, or the scene as a
// web model (GLB). Other actions answer that they are not available yet. Also the GLB the
// animated preview plays, handed back without being written.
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
