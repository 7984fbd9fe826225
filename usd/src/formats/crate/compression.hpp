#pragma once
// The two codings of binary layers: LZ4 blocks in chunks ("fast compression"), and integers coded
// as deltas of 1, 2, 4 or 8 bytes behind 2-bit codes, then compressed.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "io/byte_reader.hpp"

namespace usd::crate {

// What `compressedSize` bytes can expand to at most, before any other limit.
uint64_t maxExpansion(uint64_t compressedSize);

// Decompressed bytes. The buffer is sized for the most the data may expand to and is not cleared
// first: only the bytes produced are ever seen.
class Decompressed {
 public:
  Decompressed() = default;
  explicit Decompressed(size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}

  std::string_view view() const { return {data_.get(), size_}; }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  friend Decompressed decompress(ByteReader&, uint64_t, uint64_t);
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

// Decompresses `compressedSize` bytes at the reader's position into at most `maxSize` bytes.
// Throws when the data is corrupt or would expand past `maxSize`.
Decompressed decompress(ByteReader& r, uint64_t compressedSize, uint64_t maxSize);

// Reads a compressed size, then `count` integers coded as `Int`, each kept as an `Out`.
template <class Int, class Out = Int>
std::vector<Out> readCompressedInts(ByteReader& r, uint64_t count);

// Bytes the integer coding of `count` values takes at most.
template <class Int>
uint64_t maxEncodedIntsSize(uint64_t count) {
  return sizeof(Int) + (count * 2 + 7) / 8 + count * sizeof(Int);
}

}  // namespace usd::crate
