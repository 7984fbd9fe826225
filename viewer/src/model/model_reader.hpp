#pragma once
// Reading a model: the reader is chosen by the main file's extension, in any letter case.
#include <string_view>

#include "model/file_list.hpp"
#include "scene/scene.hpp"

namespace viewer {

// Fails with "a file needs a path" for an empty name, "<name> not loaded" when the list lacks the
// main file, or the reader's own text.
Scene readModel(const FileList& files, std::string_view mainName);

}  // namespace viewer
