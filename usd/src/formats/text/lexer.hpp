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

// How messages name a token: "a string", "the end of the file", "'{'".
std::string describeToken(const Token& t);

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view location);
  const Token& peek();
  Token next();
  // Takes the next token when it is the punctuation p; answers whether it did.
  bool accept(char p);
  // Takes the next token into t when it is a number, without building any other kind; answers
  // whether it did, having taken nothing otherwise.
  bool nextNumber(Token& t);
  // Position for messages: "<location>:<line>:<column>: ".
  [[noreturn]] void fail(const Token& at, const std::string& what) const;
  [[noreturn]] void failHere(const std::string& what) const;
  std::string_view location() const { return location_; }

 private:
  Token scan();
  void skipSpace();
  // The end of the number token starting at i, or i when none starts there.
  size_t numberEnd(size_t i) const;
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
