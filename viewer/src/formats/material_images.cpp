/*
 * Looks a name up in the index map first, and on a miss decodes the file and appends the image to
 * the scene.
 */
#include "formats/material_images.hpp"

namespace viewer {

int MaterialImages::image(const std::string& name) {
  if (auto it = indices_.find(name); it != indices_.end()) return it->second;
  Image decoded = decodeImage(files_.require(name), name);
  int index = static_cast<int>(scene_.images.size());
  scene_.images.push_back(std::move(decoded));
  indices_.emplace(name, index);
  return index;
}

}  // namespace viewer
