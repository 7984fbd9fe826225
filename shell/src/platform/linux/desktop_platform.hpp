#pragma once

#include <memory>

#include "framework/platform.hpp"

namespace quillmoor::platform {

// The platform the executable runs on: the GTK/WebKit window backend when it is built in,
// otherwise a console backend without a window.
std::shared_ptr<framework::Platform> make_desktop_platform();

}  // namespace quillmoor::platform
