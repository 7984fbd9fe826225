// The platform when the build has no window backend: the in-process loop without a window, with
// the real child-process facility, and a relaunch that starts this executable again.

#include "platform/headless/headless.hpp"
#include "platform/linux/desktop_platform.hpp"
#include "platform/linux/posix.process.hpp"
#include "platform/linux/posix.relaunch.hpp"
#include "platform/linux/posix.single_instance.hpp"

namespace quillmoor::platform {

std::shared_ptr<framework::Platform> make_desktop_platform() {
  auto platform =
      std::make_shared<headless::HeadlessPlatform>([] { return posix::make_child_process(); });
  platform->on_relaunch(posix::relaunch_self);
  return platform;
}

}  // namespace quillmoor::platform
