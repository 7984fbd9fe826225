#pragma once

#include <filesystem>

#include "framework/result.hpp"

namespace quillmoor::platform::posix {

// Starts this executable again, after the Exit event of a restart. The new instance gets no
// arguments: a link the application was started with has been handled already and must not be
// handed over a second time.
framework::Result<void> relaunch_self();

// This executable's path as it was when the process started. An update swaps the install folder,
// after which /proc/self/exe names the old, replaced file; the first call pins the path, so the
// platform calls it at start-up.
const std::filesystem::path& executable_at_start();

}  // namespace quillmoor::platform::posix
