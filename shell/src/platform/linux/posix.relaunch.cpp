#include "platform/linux/posix.relaunch.hpp"

#include <spawn.h>

#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace quillmoor::platform::posix {

framework::Result<void> relaunch_self() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return framework::make_error(error.message());
  std::string program = executable.string();
  char* argv[] = {program.data(), nullptr};

  // Only the standard streams go to the new instance; this one's locks and sockets stay behind.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return framework::make_error(std::strerror(failed));
  return framework::success();
}

}  // namespace quillmoor::platform::posix
