#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::framework {

// Splits a child's output stream into lines: a line ends at a line feed or, when the buffered
// bytes hold no line feed, at a carriage return; a line longer than kMaxLine bytes is cut there.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  std::vector<std::string> feed(std::string_view bytes);
  std::optional<std::string> finish();  // what is left at the end of the stream

 private:
  std::string buffer_;
};

}  // namespace quillmoor::framework
