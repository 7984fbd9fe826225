/*
 * Splits layer text into tokens on demand, with at most one token of lookahead. peek() scans and
 * holds a token; next(), acceptToken() and takeNumberLookahead() consume it. scan() chooses the
 * token kind from the first characters after spaces and comments, passing quoted strings and asset
 * paths to their own scanners. Those two store decoded content in the token's value, while the
 * other tokens carry slices of the source text. Errors go through failAt(), which turns a byte
 * offset into a line and column.
 */
#include "formats/text/lexer.hpp"

#include <algorithm>
#include <cctype>

#include "io/errors.hpp"

namespace usd {
namespace {

// ASCII classes as the C locale has them; bytes of other characters start identifiers.
bool identStart(char c) {
  // Setting bit 0x20 folds ASCII capitals onto lowercase, so 'A' (0x41) tests as 'a' (0x61).
  return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c & 0x80);
}
// A colon may continue a name but not start one, so "a:b" is a single identifier.
bool identChar(char c) { return identStart(c) || isAsciiDigit(c) || c == ':'; }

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

// Lines and columns are counted only for a message: every line break starts a line, and a
// column counts characters, not bytes.
void Lexer::failAt(size_t offset, const std::string& what) const {
  offset = std::min(offset, text_.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset; ++i)
    if (text_[i] == '\n') ++line, lineStart = i + 1;
  size_t column = 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: an error right
  // after "bé" at a line start is column 3, though three bytes precede it.
  for (size_t i = lineStart; i < offset; ++i)
    if ((text_[i] & 0xc0) != 0x80) ++column;
  throw ReadError(std::string(location_) + ":" + std::to_string(line) + ":" +
                  std::to_string(column) + ": " + what);
}

void Lexer::fail(const Token& at, const std::string& what) const { failAt(at.offset, what); }

void Lexer::failHere(const std::string& what) const { failAt(pos_, what); }

void Lexer::skipSpaceAndComments() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '#') {
      size_t end = text_.find('\n', pos_);
      // Stops on the line break, not past it; the next turn of the loop skips it as space.
      pos_ = end == std::string_view::npos ? text_.size() : end;
    } else if (c == '\\' && at(pos_ + 1) == '\n') {
      pos_ += 2;  // line continuation
    } else {
      break;
    }
  }
}

const Token& Lexer::peek() {
  if (!hasLookahead_) {
    // Scanning moves pos_ past the held token, so failHere() after a peek points behind that
    // token; fail() with the token points at its start.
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

bool Lexer::acceptToken(char p) {
  // On a mismatch the token stays held for the next call.
  if (!peek().is(p)) return false;
  hasLookahead_ = false;
  return true;
}

// Call only while a peeked token is held: this reads lookahead_ without testing hasLookahead_, and
// consuming a token clears only the flag.
bool Lexer::takeNumberLookahead(Token& t) {
  if (lookahead_.kind != TokenKind::Number) return false;
  hasLookahead_ = false;
  t = std::move(lookahead_);
  return true;
}

// Expects start to be at a sign and returns start itself for no match. From 0, "-inf" gives 4, but
// "-info" gives 0 because the word runs on.
size_t Lexer::signedWordEnd(size_t start) const {
  if (start < text_.size() &&
      (text_.substr(start + 1, 3) == "inf" || text_.substr(start + 1, 3) == "nan") &&
      !identChar(at(start + 4)))
    return start + 4;
  return start;
}

Token Lexer::scan() {
  skipSpace();
  Token t;
  t.offset = pos_;
  if (pos_ >= text_.size()) return t;
  char c = text_[pos_];
  size_t start = pos_;
  if (c == '"' || c == '\'') return scanString(c);
  if (c == '@') return scanAsset();
  if (c == '<') {
    // A path must close on its own line; stopping at the line break keeps a missing '>' from
    // swallowing later text.
    size_t end = text_.find_first_of(">\n", pos_ + 1);
    if (end == std::string_view::npos || text_[end] != '>')
      failHere("unterminated path: missing '>'");
    t.kind = TokenKind::PathRef;
    t.text = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return t;
  }
  // Numbers are tried before identifiers; an end equal to start means there is none here.
  if (size_t end = numberEnd(start); end != start) {
    t.kind = TokenKind::Number;
    t.text = text_.substr(start, end - start);
    pos_ = end;
    return t;
  }
  if (identStart(c)) {
    size_t i = pos_;
    while (i < text_.size() && identChar(text_[i])) ++i;
    t.kind = TokenKind::Identifier;
    t.text = text_.substr(start, i - start);
    pos_ = i;
    return t;
  }
  // Whatever is left becomes a one-byte token, so scanning always advances.
  t.kind = TokenKind::Punct;
  t.text = text_.substr(start, 1);
  ++pos_;
  return t;
}

Token Lexer::scanString(char quote) {
  Token t;
  t.kind = TokenKind::String;
  t.offset = pos_;
  // An empty string "" has no third quote, so it takes the single form and closes at once.
  bool triple = at(pos_ + 1) == quote && at(pos_ + 2) == quote;
  pos_ += triple ? 3 : 1;
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) fail(t, "unterminated string");
    char c = text_[pos_];
    if (c == quote) {
      if (!triple) {
        pos_ += 1;
        break;
      }
      // In the triple form, one or two quotes in a row are content; only three close the string.
      if (at(pos_ + 1) == quote && at(pos_ + 2) == quote) {
        pos_ += 3;
        break;
      }
    }
    if (c == '\n' && !triple) fail(t, "unterminated string");
    if (c == '\\') {
      char e = at(pos_ + 1);
      // Bytes the escape takes up in the source, counting the backslash; the numeric forms adjust
      // it.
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
        // An escaped line break adds nothing, which lets a single-quoted string continue on the
        // next line.
        case '\n':
          break;
        case 'x': {
          // Takes one or two hex digits: "\x41g" yields 4 * 16 + 1 = 65, 'A', and leaves the g as
          // content.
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
            // Takes up to three octal digits: "\101" goes 1, 8, 65 and yields 'A', with four bytes
            // used.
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
      pos_ += used;
      continue;
    }
    out += c;
    pos_ += 1;
  }
  t.value = std::move(out);
  return t;
}

Token Lexer::scanAsset() {
  Token t;
  t.kind = TokenKind::Asset;
  t.offset = pos_;
  if (text_.substr(pos_, 3) == "@@@") {
    pos_ += 3;
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail(t, "unterminated asset path");
      // The escape is consumed whole, so its three @ signs do not close the path; a backslash
      // elsewhere is ordinary content.
      if (text_.substr(pos_, 4) == "\\@@@") {
        out += "@@@";
        pos_ += 4;
        continue;
      }
      if (text_.substr(pos_, 3) == "@@@") {
        pos_ += 3;
        break;
      }
      if (text_[pos_] == '\n') fail(t, "unterminated asset path");
      out += text_[pos_];
      pos_ += 1;
    }
    t.value = std::move(out);
    return t;
  }
  // The single form has no escapes and ends at the next @ on the same line; "@@" followed by
  // anything but a third @ is an empty path.
  size_t end = text_.find_first_of("@\n", pos_ + 1);
  if (end == std::string_view::npos || text_[end] != '@') fail(t, "unterminated asset path");
  t.value = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
  pos_ = end + 1;
  return t;
}

}  // namespace usd
