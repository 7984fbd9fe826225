#pragma once
// The two codings of binary layers: LZ4 blocks in chunks ("fast compression"), and integers coded
// as deltas of 1, 2, 4 or 8 bytes behind 2-bit codes, then compressed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_reader.hpp"

namespace usd::crate {

// What `compressedSize` bytes can expand to at most, before any other limit.
uint64_t maxExpansion(uint64_t compressedSize);

// Decompresses `compressedSize` bytes at the reader's position into at most `maxSize` bytes.
// Throws when the data is corrupt or would expand past `maxSize`.
std::string decompress(ByteReader& r, uint64_t compressedSize, uint64_t maxSize);

// Reads a compressed size, then `count` coded integers.
template <class Int>
std::vector<Int> readCompressedInts(ByteReader& r, uint64_t count);

// Bytes the integer coding of `count` values takes at most.
template <class Int>
uint64_t maxEncodedIntsSize(uint64_t count) {
  return sizeof(Int) + (count * 2 + 7) / 8 + count * sizeof(Int);
}

}  // namespace usd::crate
