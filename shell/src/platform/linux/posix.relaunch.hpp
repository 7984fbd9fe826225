#pragma once

#include "framework/result.hpp"

namespace quillmoor::platform::posix {

// Starts this executable again, after the Exit event of a restart. The new instance gets no
// arguments: a link the application was started with has been handled already and must not be
// handed over a second time.
framework::Result<void> relaunch_self();

}  // namespace quillmoor::platform::posix
