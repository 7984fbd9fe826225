/*
 * Cuts a byte stream that arrives in arbitrary pieces into lines, keeping the unfinished tail in
 * the buffer between feed() calls until finish() hands it over.
 */
#include "framework/line_splitter.hpp"

namespace quillmoor::framework {

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::string_view rest(buffer_.data() + start, buffer_.size() - start);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.find('\r');
    if (end != std::string_view::npos && end < kMaxLine) {
      // The terminator stays in the line: "a\nb" gives "a\n" and leaves "b" buffered.
      lines.emplace_back(rest.substr(0, end + 1));
      start += end + 1;
    } else if (rest.size() >= kMaxLine) {
      lines.emplace_back(rest.substr(0, kMaxLine));
      start += kMaxLine;
    } else {
      break;
    }
  }
  buffer_.erase(0, start);
  return lines;
}

std::optional<std::string> LineSplitter::finish() {
  if (buffer_.empty()) return std::nullopt;
  std::string rest = std::move(buffer_);
  // A moved-from string has unspecified contents, so it is cleared explicitly before any reuse.
  buffer_.clear();
  return rest;
}

}  // namespace quillmoor::framework
