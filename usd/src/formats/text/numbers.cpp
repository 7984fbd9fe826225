/*
 * Turns number tokens from the lexer into doubles, integers and components appended to a Numbers
 * value. Decimal text first tries a quick exact conversion, and what that declines goes to strtod;
 * integers go through std::from_chars. A token that does not fit its target ends the read through
 * lex.fail, so a call that returns has produced a value of the requested type.
 */
#include "formats/text/numbers.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "layer/half.hpp"

namespace usd {
namespace {

// Exact when the digits fit in 53 bits and the power of ten is itself exact (one rounding).
bool fastDecimal(std::string_view s, double& out) {
  // These powers of ten are all exact as doubles, which is why the exponent check below stops at
  // 22.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  uint64_t mantissa = 0;
  int exponent = 0, digits = 0;
  // Leading zeros do not count as digits: 0.00025 has two digits, mantissa 25 and exponent -5, and
  // comes out as 25 / 1e5. Both loops stop at 16 digits, so the mantissa cannot overflow 64 bits.
  auto digit = [&](char c) {
    if (mantissa || c != '0') ++digits;
    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
  };
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 16) digit(s[i++]);
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 16) digit(s[i++]), --exponent;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) minus = s[i++] == '-';
    int e = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && e < 1000) e = e * 10 + (s[i++] - '0');
    exponent += minus ? -e : e;
  }
  // Fifteen digits stay below 2 to the 53rd, so the mantissa converts exactly and the one division
  // or multiplication rounds once. Leftover text, such as the letters of -inf, also declines here
  // and goes to strtod.
  if (i != s.size() || digits > 15 || exponent < -22 || exponent > 22) return false;
  double v = static_cast<double>(mantissa);
  v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
  out = negative ? -v : v;
  return true;
}

}  // namespace

double readDouble(const Lexer& lex, const Token& t) {
  if (t.kind == TokenKind::Identifier && (t.text == "inf" || t.text == "nan")) {
    return t.text == "inf" ? std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::quiet_NaN();
  }
  if (t.kind != TokenKind::Number) lex.fail(t, "expected a number, found " + describeToken(t));
  char buf[80];
  // The token is a view without a terminator, so strtod needs a copy; 79 characters and the
  // terminator fill the buffer.
  if (t.text.size() >= sizeof buf) lex.fail(t, "number too long");
  if (double fast; fastDecimal(t.text, fast)) return fast;
  std::memcpy(buf, t.text.data(), t.text.size());
  buf[t.text.size()] = '\0';
  return std::strtod(buf, nullptr);
}

template <class I>
I readInteger(const Lexer& lex, const Token& t) {
  if (t.kind != TokenKind::Number) lex.fail(t, "expected an integer, found " + describeToken(t));
  std::string_view s = t.text;
  // from_chars takes no leading plus. A minus stays, and for the unsigned types from_chars rejects
  // it, so -1 fails as not an integer.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  I value{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  if (r.ec == std::errc::result_out_of_range) lex.fail(t, "integer out of range");
  // Stopping early is a failure too: 1.0 ends at the point and 1e3 at the e.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    lex.fail(t, "expected an integer, found '" + std::string(t.text) + "'");
  return value;
}

// The template body is in this file, so other files can link against these four types only.
template int32_t readInteger<int32_t>(const Lexer&, const Token&);
template uint32_t readInteger<uint32_t>(const Lexer&, const Token&);
template int64_t readInteger<int64_t>(const Lexer&, const Token&);
template uint64_t readInteger<uint64_t>(const Lexer&, const Token&);

// n.data must already hold the vector that matches n.scalar, or std::get throws. Bool and UChar
// share the int32_t vector.
void appendNumber(const Lexer& lex, Numbers& n, const Token& t) {
  switch (n.scalar) {
    case Scalar::Bool: {
      int32_t b;
      if (t.isWord("true"))
        b = 1;
      else if (t.isWord("false"))
        b = 0;
      else
        b = readDouble(lex, t) != 0 ? 1 : 0;
      std::get<std::vector<int32_t>>(n.data).push_back(b);
      return;
    }
    case Scalar::UChar: {
      // Read wide first, so that 300 or -1 gets the uchar message.
      auto v = readInteger<int64_t>(lex, t);
      if (v < 0 || v > 255) lex.fail(t, "uchar out of range");
      std::get<std::vector<int32_t>>(n.data).push_back(static_cast<int32_t>(v));
      return;
    }
    case Scalar::Int:
      std::get<std::vector<int32_t>>(n.data).push_back(readInteger<int32_t>(lex, t));
      return;
    case Scalar::UInt:
      std::get<std::vector<uint32_t>>(n.data).push_back(readInteger<uint32_t>(lex, t));
      return;
    case Scalar::Int64:
      std::get<std::vector<int64_t>>(n.data).push_back(readInteger<int64_t>(lex, t));
      return;
    case Scalar::UInt64:
      std::get<std::vector<uint64_t>>(n.data).push_back(readInteger<uint64_t>(lex, t));
      return;
    case Scalar::Half:
      std::get<std::vector<float>>(n.data).push_back(
          roundToHalf(static_cast<float>(readDouble(lex, t))));
      return;
    case Scalar::Float:
      std::get<std::vector<float>>(n.data).push_back(static_cast<float>(readDouble(lex, t)));
      return;
    case Scalar::Double:
    case Scalar::TimeCode:
      std::get<std::vector<double>>(n.data).push_back(readDouble(lex, t));
      return;
  }
}

}  // namespace usd
