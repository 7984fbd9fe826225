#pragma once

#include <memory>

#include "framework/child_process.hpp"
#include "framework/line_splitter.hpp"

// The child-process facility on POSIX systems. Each child runs under a small supervisor process
// (a child subreaper), so every process the child starts stays in its tree, orphans included,
// and the tree can be killed without touching anything else the shell started.
namespace quillmoor::platform::posix {

std::unique_ptr<framework::ChildProcessFacility> make_child_process();

// The line reader shared with the other platforms.
using LineSplitter = framework::LineSplitter;

}  // namespace quillmoor::platform::posix
