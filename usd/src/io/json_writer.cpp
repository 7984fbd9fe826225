/*
 * Builds JSON text by appending to one output string as calls arrive. Each value or key first
 * calls separate(), which decides on a comma from a stack holding one flag per open container.
 * Begin and end calls must pair up, because each end pops the flag its begin pushed.
 */
#include "io/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace usd {

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  size_t plain = 0;  // start of the run of characters copied as they are
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The unsigned cast above matters here: bytes from 0x80 up count as plain, so UTF-8 text
    // passes through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

// A value right after a key takes no comma, as key() has already called this. For {"a":1,"b":2},
// "a" finds the flag true and clears it, 1 only resets afterKey_, and "b" finds the flag false and
// writes the comma.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  // The parent's flag had to be updated before the new one is pushed on top of it.
  out_ += '{';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  appendJsonString(out_, k);
  out_ += ':';
  afterKey_ = true;
  return *this;
}
JsonWriter& JsonWriter::string(std::string_view s) {
  separate();
  appendJsonString(out_, s);
  return *this;
}
namespace {

// Longest text formatNumber writes.
constexpr size_t kNumberText = 32;

// Writes a number's shortest form that reads back as the same double ("null" when it is not
// finite) and returns its end.
char* formatNumber(char* at, double d) {
  // Whole numbers need no search for their shortest form.
  if (d == std::trunc(d) && std::fabs(d) < 1e15)
    return std::to_chars(at, at + kNumberText, static_cast<int64_t>(d)).ptr;
  // NaN and the infinities both fail the test above, NaN by comparing unequal to itself.
  if (!std::isfinite(d)) return std::copy_n("null", 4, at);
  // The shorter of 15 or 17 significant digits that reads back as the same double.
  int n = std::snprintf(at, kNumberText, "%.15g", d);
  // 0.1 passes with 15 digits, but 0.1 + 0.2 prints as 0.3, reads back differently and becomes
  // 0.30000000000000004.
  if (std::strtod(at, nullptr) != d) n = std::snprintf(at, kNumberText, "%.17g", d);
  return at + n;
}

}  // namespace

JsonWriter& JsonWriter::number(double d) {
  separate();
  char buf[kNumberText];
  out_.append(buf, formatNumber(buf, d));
  return *this;
}
JsonWriter& JsonWriter::numbers(const double* values, size_t count) {
  separate();
  char buf[16 * (kNumberText + 1) + 2];
  char* at = buf;
  *at++ = '[';
  for (size_t i = 0; i < count; ++i) {
    // Room is kept for a comma, the longest number and the closing bracket, so the bracket after
    // the loop always fits.
    if (at + kNumberText + 2 > buf + sizeof buf) {
      out_.append(buf, at);
      at = buf;
    }
    if (i) *at++ = ',';
    at = formatNumber(at, values[i]);
  }
  *at++ = ']';
  out_.append(buf, at);
  return *this;
}
JsonWriter& JsonWriter::integer(int64_t i) {
  separate();
  // The longest 64-bit values, signed or unsigned, take 20 characters.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
  return *this;
}
JsonWriter& JsonWriter::unsignedInteger(uint64_t u) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, u).ptr);
  return *this;
}
JsonWriter& JsonWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

}  // namespace usd
