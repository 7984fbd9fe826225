#pragma once
// Images of a scene's materials, decoded once each however many materials use them.
#include <map>
#include <string>
#include <string_view>

#include "model/file_list.hpp"
#include "scene/scene.hpp"

namespace viewer {

class MaterialImages {
 public:
  MaterialImages(const FileList& files, Scene& scene) : files_(files), scene_(scene) {}

  // The scene's image index for the file of that name, decoding it on first use; fails with
  // "<name> not loaded" when the list lacks it.
  int image(const std::string& name);

 private:
  const FileList& files_;
  Scene& scene_;
  std::map<std::string, int> indices_;
};

}  // namespace viewer
