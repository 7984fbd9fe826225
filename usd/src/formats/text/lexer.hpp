#pragma once
// Splits a text layer into tokens; strings and asset paths come back unescaped.
#include <cstdint>
#include <string>
#include <string_view>

namespace usd {

enum class TokenKind : uint8_t { End, Identifier, Number, String, Asset, PathRef, Punct };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;  // identifier, number, punctuation, or raw path text
  std::string value;      // unescaped string or asset path
  size_t offset = 0;      // where the token starts; messages turn it into a line and column
  bool is(char punct) const {
    return kind == TokenKind::Punct && text.size() == 1 && text[0] == punct;
  }
  bool isWord(std::string_view word) const { return kind == TokenKind::Identifier && text == word; }
};

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// How messages name a token: "a string", "the end of the file", "'{'".
std::string describeToken(const Token& t);

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view location);
  const Token& peek();
  Token next();
  // Takes the next token when it is the punctuation p; answers whether it did.
  bool accept(char p) {
    // These never start a token of another kind, so the next byte alone decides.
    bool alone = p == '(' || p == ')' || p == '[' || p == ']' || p == '{' || p == '}' || p == ',' ||
                 p == ':' || p == '=' || p == ';';
    if (!alone || hasLookahead_) return acceptToken(p);
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != p) return false;
    ++pos_;
    return true;
  }
  // Takes the next token into t when it is a number, without building any other kind; answers
  // whether it did, having taken nothing otherwise.
  bool nextNumber(Token& t) {
    if (hasLookahead_) return takeNumberLookahead(t);
    skipSpace();
    size_t end = numberEnd(pos_);
    if (end == pos_) return false;
    t.kind = TokenKind::Number;
    t.text = text_.substr(pos_, end - pos_);
    t.offset = pos_;
    pos_ = end;
    return true;
  }
  // Position for messages: "<location>:<line>:<column>: ".
  [[noreturn]] void fail(const Token& at, const std::string& what) const;
  [[noreturn]] void failHere(const std::string& what) const;
  std::string_view location() const { return location_; }

 private:
  Token scan();
  bool acceptToken(char p);
  void skipSpace() {
    // Mostly one space or none between tokens.
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ' &&
        text_[pos_] != '#' && text_[pos_] != '\\')
      return;
    skipSpaceAndComments();
  }
  void skipSpaceAndComments();
  // The end of the number token starting at start, or start when none starts there.
  size_t numberEnd(size_t start) const {
    char c = at(start);
    bool sign = (c == '-' || c == '+');
    char d = sign ? at(start + 1) : c;
    if (!isAsciiDigit(d) && !(d == '.' && isAsciiDigit(at(start + (sign ? 2 : 1)))))
      return sign ? signedWordEnd(start) : start;
    size_t i = start + (sign ? 1 : 0);
    while (isAsciiDigit(at(i))) ++i;
    if (at(i) == '.') {
      ++i;
      while (isAsciiDigit(at(i))) ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
      size_t j = i + 1;
      if (at(j) == '-' || at(j) == '+') ++j;
      if (isAsciiDigit(at(j))) {
        while (isAsciiDigit(at(j))) ++j;
        i = j;
      }
    }
    return i;
  }
  // The end of "-inf", "+nan" and the like starting at start, or start.
  size_t signedWordEnd(size_t start) const;
  bool takeNumberLookahead(Token& t);
  Token scanString(char quote);
  Token scanAsset();
  char at(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  [[noreturn]] void failAt(size_t offset, const std::string& what) const;

  std::string_view text_;
  std::string_view location_;
  size_t pos_ = 0;
  Token lookahead_;
  bool hasLookahead_ = false;
};

}  // namespace usd
