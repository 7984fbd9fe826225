#pragma once

#include <memory>

#include "framework/platform.hpp"

namespace quillmoor::platform {

// The platform the executable runs on: on Linux the GTK/WebKit window backend; on Windows the
// headless window backend with the Win32 facilities. One definition per platform build.
std::shared_ptr<framework::Platform> make_desktop_platform();

}  // namespace quillmoor::platform
