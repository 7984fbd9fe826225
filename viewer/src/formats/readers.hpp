#pragma once
// One reader per model format. Each fails with a ModelError carrying its text; resources come only
// from the file list.
#include <string_view>

#include "model/bytes.hpp"
#include "model/file_list.hpp"
#include "scene/scene.hpp"

namespace viewer {

// The most mesh placements a scene may hold, in every format that places meshes.
inline constexpr size_t kMaxPlacements = 100000;

Scene readStl(ByteView bytes);
Scene readPcd(ByteView bytes);
Scene readThreeMf(ByteView bytes);
// `name` is the OBJ file's name in the list: its material libraries are looked up beside it.
Scene readObj(const FileList& files, std::string_view name);
// `binary` for GLB.
Scene readGltf(const FileList& files, std::string_view name, bool binary);

}  // namespace viewer
