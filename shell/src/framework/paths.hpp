#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "framework/result.hpp"

namespace quillmoor::framework {

class Runtime;

// Environment variable that points the resource folder elsewhere (development, tests).
inline constexpr const char* kResourceDirOverride = "QUILLMOOR_RESOURCE_DIR";

// The path resolver.
class PathResolver {
 public:
  PathResolver(std::shared_ptr<const Runtime> runtime, std::string identifier);

  Result<std::filesystem::path> executable_dir() const;
  // $QUILLMOOR_RESOURCE_DIR when set; else `<exe dir>/resources` when it exists; else
  // `<exe dir>/../share/quillmoor` when it exists; else an error.
  Result<std::filesystem::path> resource_dir() const;
  Result<std::filesystem::path> app_data_dir() const;  // <data home>/<identifier>
  Result<std::filesystem::path> app_log_dir() const;   // <data home>/<identifier>/logs

 private:
  std::shared_ptr<const Runtime> runtime_;
  std::string identifier_;
};

}  // namespace quillmoor::framework
