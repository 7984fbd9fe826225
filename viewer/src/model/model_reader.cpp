/*
 * Chooses a parser by the main file's extension: STL, PCD and 3MF readers get that file's bytes
 * alone, while OBJ and glTF readers get the whole list and the name.
 */
#include "model/model_reader.hpp"

#include <string>

#include "formats/readers.hpp"
#include "model/model_error.hpp"

namespace viewer {

Scene readModel(const FileList& files, std::string_view mainName) {
  // Tested first, since an empty name would otherwise end in the message for unknown extensions.
  if (mainName.empty()) throw ModelError("a file needs a path");
  std::string extension = extensionOf(mainName);
  if (extension == "stl") return readStl(files.require(mainName));
  if (extension == "pcd") return readPcd(files.require(mainName));
  if (extension == "3mf") return readThreeMf(files.require(mainName));
  if (extension == "obj") return readObj(files, mainName);
  if (extension == "gltf") return readGltf(files, mainName, false);
  if (extension == "glb") return readGltf(files, mainName, true);
  throw ModelError(std::string(mainName) + " is not a model the viewer reads");
}

}  // namespace viewer
