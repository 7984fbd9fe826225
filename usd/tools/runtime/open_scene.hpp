#pragma once
// A composed scene of a project file: every file it reads (layers, packages and the textures its
// layers name), its revision (a hash of all their bytes), and the composed stage.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "compose/stage.hpp"
#include "project_files.hpp"

namespace usd::runtime {

struct SceneFile {
  std::string path;  // project-relative
  size_t bytes = 0;
};

struct OpenScene {
  std::string path;
  std::string revision;
  std::vector<SceneFile> files;  // the scene's own file first
  std::unique_ptr<Stage> stage;
};

// The `local:///` location of a project path and back (segments URI-encoded).
std::string locationOf(std::string_view path);
std::string projectPathOf(std::string_view location);

// Reads and composes a scene from disk. Throws RequestError 404 when the file is missing, 422 when
// it cannot be read as USD. The caller owns the stage: a drawable scene may take it over.
// `stamps`, when given, receives each file's stamp, taken before it was read, in the files' order.
std::shared_ptr<OpenScene> openScene(const ProjectFiles& files, const std::string& path,
                                     std::vector<FileStamp>* stamps = nullptr);

// The last four scenes opened, by project folder, path and revision; a scene whose files changed
// on disk is opened again. Files whose stamps are trusted and unchanged are not read again to tell.
class SceneCache {
 public:
  std::shared_ptr<const OpenScene> get(const std::string& root, const std::string& path);

 private:
  struct Entry {
    std::string root;
    std::shared_ptr<const OpenScene> scene;
    std::vector<FileStamp> stamps;  // one a file of the scene, as last confirmed
  };
  std::list<Entry> entries_;  // most recent first
};

bool isUsdPath(std::string_view path);
std::string lowered(std::string_view text);

}  // namespace usd::runtime
