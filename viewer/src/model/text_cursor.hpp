#pragma once
// Reading text formats token by token: words separated by blanks, lines ending in "\n" or "\r\n",
// and numbers parsed without a locale and without copying the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace viewer {

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  size_t offset() const { return pos_; }
  // 1-based number of the line the cursor is on.
  size_t lineNumber() const;

  // The next word, skipping blanks and line ends; empty at the end of the text.
  std::string_view nextWord();
  // The next word on the current line; empty at the line's end.
  std::string_view nextWordOnLine();
  // The rest of the current line without its line end; the cursor moves to the next line.
  std::string_view restOfLine();

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A whole word as a number; false for anything else (including an empty word).
bool parseDouble(std::string_view word, double& out);
bool parseFloat(std::string_view word, float& out);
bool parseUnsigned(std::string_view word, uint64_t& out);

}  // namespace viewer
