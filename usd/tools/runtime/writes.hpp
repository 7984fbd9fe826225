#pragma once
// The workspace's writes: an edit layer over the scene from its queued edits. Other actions
// answer that they are not available yet.
#include "open_scene.hpp"
#include "views.hpp"

namespace usd::runtime {

inline constexpr size_t kMaxEdits = 128;

Json write(SceneCache& scenes, const std::string& root, const Json& request);

}  // namespace usd::runtime
