#pragma once
// Number tokens of a text layer read into the model's number kinds; a token that does not fit
// fails through the lexer with its position.
#include "formats/text/lexer.hpp"
#include "layer/value.hpp"

namespace usd {

// A number, "inf" or "nan", as the C library reads it.
double readDouble(const Lexer& lex, const Token& t);
// An integer of type I (int32_t, uint32_t, int64_t or uint64_t); no fraction, no overflow.
template <class I>
I readInteger(const Lexer& lex, const Token& t);
// Appends the token to the numbers as one component of their scalar kind.
void appendNumber(const Lexer& lex, Numbers& n, const Token& t);

}  // namespace usd
