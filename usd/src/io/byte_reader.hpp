#pragma once
// A bounds-checked little-endian cursor over outside bytes; every read past the end throws a
// ReadError with the owner's message.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/errors.hpp"

namespace usd {

class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

  size_t size() const { return bytes_.size(); }
  size_t tell() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  void seek(uint64_t pos) {
    if (pos > bytes_.size()) fail("offset " + std::to_string(pos) + " is past the end");
    pos_ = static_cast<size_t>(pos);
  }
  void skip(uint64_t n) { seek(pos_ + need(n)); }

  template <class T>
  T read() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string_view readBytes(uint64_t n) {
    need(n);
    std::string_view v = bytes_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return v;
  }
  // Checks that n bytes remain and returns n.
  uint64_t need(uint64_t n) const {
    if (n > remaining())
      fail("needs " + std::to_string(n) + " bytes at offset " + std::to_string(pos_) +
           " but only " + std::to_string(remaining()) + " remain");
    return n;
  }
  [[noreturn]] void fail(const std::string& why) const { throw ReadError(what_ + ": " + why); }

 private:
  std::string_view bytes_;
  std::string what_;
  size_t pos_ = 0;
};

}  // namespace usd
