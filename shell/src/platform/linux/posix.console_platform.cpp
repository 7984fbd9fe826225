// The platform when the build has no window backend: the in-process loop without a window, with
// the real child-process facility, and a relaunch that starts this executable again.
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/log.hpp"
#include "platform/headless/headless.hpp"
#include "platform/linux/desktop_platform.hpp"
#include "platform/linux/posix.process.hpp"
#include "platform/linux/posix.single_instance.hpp"

extern char** environ;

namespace quillmoor::platform {
namespace {

void relaunch_self() {
  std::error_code ec;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return framework::log::error("framework", "failed to restart the application: {}",
                                 ec.message());
  auto args = posix::own_arguments();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int failed = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ);
      failed != 0)
    framework::log::error("framework", "failed to restart the application: error {}", failed);
}

}  // namespace

std::shared_ptr<framework::Platform> make_desktop_platform() {
  auto platform =
      std::make_shared<headless::HeadlessPlatform>([] { return posix::make_child_process(); });
  platform->on_relaunch(relaunch_self);
  return platform;
}

}  // namespace quillmoor::platform
