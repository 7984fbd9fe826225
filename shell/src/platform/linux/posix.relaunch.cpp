/*
 * Starts a new copy of the running program with posix_spawn, from a path read once out of
 * /proc/self/exe and kept for the life of the process. A failed read is kept too, as an empty
 * path, and makes each later relaunch return an error.
 */
#include "platform/linux/posix.relaunch.hpp"

#include <spawn.h>

#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace quillmoor::platform::posix {

const std::filesystem::path& executable_at_start() {
  static const std::filesystem::path path = [] {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
  }();
  return path;
}

framework::Result<void> relaunch_self() {
  if (executable_at_start().empty())
    return framework::make_error("this executable's path could not be read");
  std::string program = executable_at_start().string();
  char* argv[] = {program.data(), nullptr};

  // Only the standard streams go to the new instance; this one's locks and sockets stay behind.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // posix_spawn returns the error number itself and need not set errno, so strerror takes this
  // result.
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return framework::make_error(std::strerror(failed));
  return framework::success();
}

}  // namespace quillmoor::platform::posix
