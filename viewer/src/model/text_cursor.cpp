/*
 * Cuts text into words and lines with a cursor whose position only moves forward, and turns words
 * into numbers. Words and lines are views into the caller's text, so they hold only while that
 * text lives. The number parsers are free functions that judge a whole word: decimal numbers of
 * ordinary length are built digit by digit, the rest go to strtod.
 */
#include "model/text_cursor.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace viewer {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten up to 1e22 are exact in a double, so scaling by one of them adds no error of its
// own.
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Numbers the fast path does not take (long mantissas, large exponents, "nan", hex) go to strtod.
bool parseSlow(std::string_view word, double& out) {
  std::array<char, 128> buffer;
  // strtod needs a terminated string, and a view has no terminator, so the word is copied; words
  // of 128 characters or more are refused.
  if (word.empty() || word.size() >= buffer.size()) return false;
  word.copy(buffer.data(), word.size());
  buffer[word.size()] = '\0';
  char* end = nullptr;
  out = std::strtod(buffer.data(), &end);
  return end == buffer.data() + word.size();
}

}  // namespace

size_t TextCursor::lineNumber() const {
  size_t line = 1;
  for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
  return line;
}

std::string_view TextCursor::nextWord() {
  while (pos_ < text_.size() && (isBlank(text_[pos_]) || text_[pos_] == '\n')) ++pos_;
  size_t start = pos_;
  while (pos_ < text_.size() && !isBlank(text_[pos_]) && text_[pos_] != '\n') ++pos_;
  return text_.substr(start, pos_ - start);
}

// Stops in front of "\n" without taking it, so further calls return empty until restOfLine or
// nextWord moves past it.
std::string_view TextCursor::nextWordOnLine() {
  while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  size_t start = pos_;
  while (pos_ < text_.size() && !isBlank(text_[pos_]) && text_[pos_] != '\n') ++pos_;
  return text_.substr(start, pos_ - start);
}

std::string_view TextCursor::restOfLine() {
  size_t start = pos_;
  size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  pos_ = end < text_.size() ? end + 1 : end;
  // For "ab\r\ncd" this gives "ab" once the "\r" is cut, and the cursor stands on "c".
  std::string_view line = text_.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool parseDouble(std::string_view word, double& out) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0;
  int exponent = 0;
  bool anyDigit = false;
  for (; i < word.size() && isDigit(word[i]); ++i, anyDigit = true) {
    if (digits < 19) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(word[i] - '0');
      // Leading zeros do not count as digits. "0.0025" ends with mantissa 25, two digits and
      // exponent -4, and becomes 25 / 1e4.
      digits += mantissa != 0;
    } else {
      ++exponent;
    }
  }
  if (i < word.size() && word[i] == '.') {
    for (++i; i < word.size() && isDigit(word[i]); ++i, anyDigit = true) {
      if (digits < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(word[i] - '0');
        digits += mantissa != 0;
        --exponent;
      }
    }
  }
  if (!anyDigit) return parseSlow(word, out);
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negativeExponent = word[i++] == '-';
    if (i == word.size() || !isDigit(word[i])) return false;
    int written = 0;
    for (; i < word.size() && isDigit(word[i]); ++i) {
      // The cap keeps a long exponent from overflowing int; a value that large goes to parseSlow
      // anyway.
      if (written < 100000) written = written * 10 + (word[i] - '0');
    }
    exponent += negativeExponent ? -written : written;
  }
  if (i != word.size()) return parseSlow(word, out);
  if (digits >= 19 || exponent < -22 || exponent > 22) return parseSlow(word, out);
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
  out = negative ? -value : value;
  return true;
}

bool parseFloat(std::string_view word, float& out) {
  double value;
  if (!parseDouble(word, value)) return false;
  out = static_cast<float>(value);
  return true;
}

bool parseUnsigned(std::string_view word, uint64_t& out) {
  if (word.empty()) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (!isDigit(c)) return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it happens: after 1844674407370955161 a 5 still fits, giving the
    // largest 64-bit value, while a 6 fails.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

}  // namespace viewer
