#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/child_process.hpp"

// The child-process facility on POSIX systems. Each child runs under a small supervisor process
// (a child subreaper), so every process the child starts stays in its tree, orphans included,
// and the tree can be killed without touching anything else the shell started.
namespace quillmoor::platform::posix {

std::unique_ptr<framework::ChildProcessFacility> make_child_process();

// Splits a byte stream into lines: a line ends at a line feed or, when the buffered bytes hold no
// line feed, at a carriage return; a line longer than kMaxLine bytes is cut there.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  std::vector<std::string> feed(std::string_view bytes);
  std::optional<std::string> finish();  // what is left at the end of the stream

 private:
  std::string buffer_;
};

}  // namespace quillmoor::platform::posix
