#include "formats/text/lexer.hpp"

#include <cctype>

#include "io/errors.hpp"

namespace usd {
namespace {

bool identStart(char c) {
  return c == '_' || std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80);
}
bool identChar(char c) {
  return identStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == ':';
}

}  // namespace

std::string describeToken(const Token& t) {
  switch (t.kind) {
    case TokenKind::End:
      return "the end of the file";
    case TokenKind::String:
      return "a string";
    case TokenKind::Asset:
      return "an asset path";
    case TokenKind::PathRef:
      return "a path";
    default:
      return "'" + std::string(t.text) + "'";
  }
}

Lexer::Lexer(std::string_view text, std::string_view location) : text_(text), location_(location) {}

void Lexer::fail(const Token& at, const std::string& what) const {
  throw ReadError(std::string(location_) + ":" + std::to_string(at.line) + ":" +
                  std::to_string(at.column) + ": " + what);
}

void Lexer::failHere(const std::string& what) const {
  throw ReadError(std::string(location_) + ":" + std::to_string(line_) + ":" +
                  std::to_string(column_) + ": " + what);
}

void Lexer::advance(size_t n) {
  for (size_t i = 0; i < n && pos_ < text_.size(); ++i) {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((text_[pos_] & 0xc0) != 0x80) {
      ++column_;
    }
    ++pos_;
  }
}

void Lexer::skipSpace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      advance(1);
    } else if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') advance(1);
    } else if (c == '\\' && at(pos_ + 1) == '\n') {
      advance(2);  // line continuation
    } else {
      break;
    }
  }
}

const Token& Lexer::peek() {
  if (!hasLookahead_) {
    lookahead_ = scan();
    hasLookahead_ = true;
  }
  return lookahead_;
}

Token Lexer::next() {
  if (hasLookahead_) {
    hasLookahead_ = false;
    return std::move(lookahead_);
  }
  return scan();
}

Token Lexer::scan() {
  skipSpace();
  Token t;
  t.line = line_;
  t.column = column_;
  if (pos_ >= text_.size()) return t;
  char c = text_[pos_];
  size_t start = pos_;
  if (c == '"' || c == '\'') return scanString(c);
  if (c == '@') return scanAsset();
  if (c == '<') {
    size_t end = text_.find_first_of(">\n", pos_ + 1);
    if (end == std::string_view::npos || text_[end] != '>')
      failHere("unterminated path: missing '>'");
    t.kind = TokenKind::PathRef;
    t.text = text_.substr(pos_ + 1, end - pos_ - 1);
    advance(end + 1 - pos_);
    return t;
  }
  bool sign = (c == '-' || c == '+');
  char d = sign ? at(pos_ + 1) : c;
  if (std::isdigit(static_cast<unsigned char>(d)) ||
      (d == '.' && std::isdigit(static_cast<unsigned char>(at(pos_ + (sign ? 2 : 1)))))) {
    size_t i = pos_ + (sign ? 1 : 0);
    while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
    if (at(i) == '.') {
      ++i;
      while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
      size_t j = i + 1;
      if (at(j) == '-' || at(j) == '+') ++j;
      if (std::isdigit(static_cast<unsigned char>(at(j)))) {
        while (std::isdigit(static_cast<unsigned char>(at(j)))) ++j;
        i = j;
      }
    }
    t.kind = TokenKind::Number;
    t.text = text_.substr(start, i - start);
    advance(i - start);
    return t;
  }
  if (sign && (text_.substr(pos_ + 1, 3) == "inf" || text_.substr(pos_ + 1, 3) == "nan") &&
      !identChar(at(pos_ + 4))) {
    t.kind = TokenKind::Number;
    t.text = text_.substr(start, 4);
    advance(4);
    return t;
  }
  if (identStart(c)) {
    size_t i = pos_;
    while (i < text_.size() && identChar(text_[i])) ++i;
    t.kind = TokenKind::Identifier;
    t.text = text_.substr(start, i - start);
    advance(i - start);
    return t;
  }
  t.kind = TokenKind::Punct;
  t.text = text_.substr(start, 1);
  advance(1);
  return t;
}

Token Lexer::scanString(char quote) {
  Token t;
  t.kind = TokenKind::String;
  t.line = line_;
  t.column = column_;
  bool triple = at(pos_ + 1) == quote && at(pos_ + 2) == quote;
  advance(triple ? 3 : 1);
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) fail(t, "unterminated string");
    char c = text_[pos_];
    if (c == quote) {
      if (!triple) {
        advance(1);
        break;
      }
      if (at(pos_ + 1) == quote && at(pos_ + 2) == quote) {
        advance(3);
        break;
      }
    }
    if (c == '\n' && !triple) fail(t, "unterminated string");
    if (c == '\\') {
      char e = at(pos_ + 1);
      size_t used = 2;
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        case '\n':
          break;
        case 'x': {
          int v = 0, k = 0;
          while (k < 2 && std::isxdigit(static_cast<unsigned char>(at(pos_ + 2 + k)))) {
            char h = at(pos_ + 2 + k);
            v = v * 16 +
                (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++k;
          }
          if (k == 0) failHere("invalid \\x escape");
          out += static_cast<char>(v);
          used += k;
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int v = 0, k = 0;
            while (k < 3 && at(pos_ + 1 + k) >= '0' && at(pos_ + 1 + k) <= '7') {
              v = v * 8 + (at(pos_ + 1 + k) - '0');
              ++k;
            }
            out += static_cast<char>(v);
            used = 1 + k;
          } else if (e == '\0' && pos_ + 1 >= text_.size()) {
            fail(t, "unterminated string");
          } else {
            out += e;  // unknown escapes keep the character
          }
      }
      advance(used);
      continue;
    }
    out += c;
    advance(1);
  }
  t.value = std::move(out);
  return t;
}

Token Lexer::scanAsset() {
  Token t;
  t.kind = TokenKind::Asset;
  t.line = line_;
  t.column = column_;
  if (text_.substr(pos_, 3) == "@@@") {
    advance(3);
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail(t, "unterminated asset path");
      if (text_.substr(pos_, 4) == "\\@@@") {
        out += "@@@";
        advance(4);
        continue;
      }
      if (text_.substr(pos_, 3) == "@@@") {
        advance(3);
        break;
      }
      if (text_[pos_] == '\n') fail(t, "unterminated asset path");
      out += text_[pos_];
      advance(1);
    }
    t.value = std::move(out);
    return t;
  }
  size_t end = text_.find_first_of("@\n", pos_ + 1);
  if (end == std::string_view::npos || text_[end] != '@') fail(t, "unterminated asset path");
  t.value = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
  advance(end + 1 - pos_);
  return t;
}

}  // namespace usd
