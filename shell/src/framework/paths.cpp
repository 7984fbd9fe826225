/*
 * Builds the application's folder paths from two answers of the runtime: where the executable lies
 * and where per-user data goes. The log folder hangs below the data folder, and the resource
 * folder is looked for around the executable. A runtime failure is passed on with its text
 * unchanged. No folder is created here.
 */
#include "framework/paths.hpp"

#include <cstdlib>

#include "framework/runtime.hpp"

namespace quillmoor::framework {

PathResolver::PathResolver(std::shared_ptr<const Runtime> runtime, std::string identifier)
    : runtime_(std::move(runtime)), identifier_(std::move(identifier)) {}

Result<std::filesystem::path> PathResolver::executable_dir() const {
  auto executable = runtime_->executable_path();
  if (!executable) return make_error(executable.error());
  return executable->parent_path();
}

Result<std::filesystem::path> PathResolver::resource_dir() const {
  // An empty variable counts as unset. A set one wins without a look at the disk.
  if (const char* override_dir = std::getenv(kResourceDirOverride);
      override_dir != nullptr && *override_dir != '\0')
    return std::filesystem::path(override_dir);
  auto folder = executable_dir();
  if (!folder) return make_error(folder.error());
  std::error_code ec;
  auto beside = folder.value() / "resources";
  if (std::filesystem::is_directory(beside, ec)) return beside;
  // Normalising folds the "..": /opt/q/bin gives /opt/q/share/quillmoor.
  auto installed = (folder.value() / ".." / "share" / "quillmoor").lexically_normal();
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return make_error("no resource folder: neither " + beside.string() + " nor " +
                    installed.string() + " exists");
}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
  auto home = runtime_->data_home();
  if (!home) return make_error(home.error());
  return home.value() / identifier_;
}

Result<std::filesystem::path> PathResolver::app_log_dir() const {
  auto data = app_data_dir();
  if (!data) return make_error(data.error());
  return data.value() / "logs";
}

}  // namespace quillmoor::framework
