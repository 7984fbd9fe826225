/*
 * Expands LZ4 data and the delta-coded integers stored inside it, while keeping declared sizes
 * from driving allocations unchecked. decompress sizes its buffer by the smallest of the caller's
 * maximum, what the input could expand to and a fixed limit, then appends one block or several
 * chunks. readCompressedInts builds on it: it reads a size, decompresses, and sums the deltas that
 * DeltaReader takes from the bytes after the 2-bit codes.
 */
#include "formats/crate/compression.hpp"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "io/limits.hpp"

namespace usd::crate {

// The size is clamped before the multiplication so that neither the product nor the added 64 can
// wrap around. A size of 0 still gives 64.
uint64_t maxExpansion(uint64_t compressedSize) {
  constexpr uint64_t kCeiling = UINT64_MAX / limits::kLz4MaxRatio - 64;
  return std::min(compressedSize, kCeiling) * limits::kLz4MaxRatio + 64;
}

// The first byte is a chunk count: 0 means the rest is one LZ4 block, otherwise each chunk follows
// its own 4-byte size. The result may be shorter than `maxSize`, so a caller that needs an exact
// length must compare it.
Decompressed decompress(ByteReader& r, uint64_t compressedSize, uint64_t maxSize) {
  std::string_view src = r.readBytes(compressedSize);
  if (src.empty()) {
    if (maxSize == 0) return {};  // nothing was stored for an empty list
    r.fail("compressed data is empty");
  }
  // `limited` remembers that the fixed limit was the smallest bound, so that a failure can be
  // reported as data too large for the limit and not as corruption.
  uint64_t natural = std::min(maxSize, maxExpansion(compressedSize));
  bool limited = natural > limits::kDecompressedBytes;
  uint64_t capacity = limited ? limits::kDecompressedBytes : natural;
  auto overflow = [&]() {
    if (limited)
      throw ReadError(std::string(kLimitPrefix) + "compressed data expands past " +
                      std::to_string(limits::kDecompressedBytes) + " bytes");
    r.fail("compressed data is corrupt or larger than declared");
  };
  Decompressed out(static_cast<size_t>(capacity));
  auto chunks = static_cast<uint8_t>(src[0]);
  auto block = [&](std::string_view in) {
    // LZ4 takes its sizes as int, so a longer input must be refused before the cast below.
    if (in.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
      r.fail("compressed chunk is too large");
    int n = LZ4_decompress_safe(in.data(), out.data_.get() + out.size_, static_cast<int>(in.size()),
                                static_cast<int>(out.capacity_ - out.size_));
    // LZ4 returns a negative number both for malformed input and for output that does not fit,
    // hence the message that names both.
    if (n < 0) overflow();
    out.size_ += static_cast<size_t>(n);
  };
  if (chunks == 0) {
    block(src.substr(1));
  } else {
    ByteReader chunkReader(src.substr(1), "compressed data");
    for (unsigned i = 0; i < chunks; ++i) {
      if (chunkReader.remaining() < 4) r.fail("compressed chunk header is missing");
      int32_t size = chunkReader.read<int32_t>();
      // The size is signed in the file, so zero and negative values are ruled out before the
      // unsigned comparison.
      if (size <= 0 || static_cast<uint64_t>(size) > chunkReader.remaining())
        r.fail("compressed chunk size lies past its data");
      block(chunkReader.readBytes(static_cast<uint64_t>(size)));
    }
  }
  return out;
}

namespace {

// Reads the deltas of the integer coding from the bytes after the codes.
template <class Int>
class DeltaReader {
 public:
  using Wide = std::make_unsigned_t<Int>;

  DeltaReader(Int common, const char* at, const char* end)
      : common_(static_cast<Wide>(common)), at_(at), end_(end) {}

  // Whether the deltas of `codes` more values surely lie within the bytes.
  bool holds(size_t codes) const { return static_cast<size_t>(end_ - at_) >= codes * sizeof(Int); }

  // The delta of one 2-bit code; false when the bytes run out (only checked when asked).
  template <bool kChecked>
  bool next(unsigned code, Wide& delta) {
    using Small = std::conditional_t<sizeof(Int) == 4, int8_t, int16_t>;
    using Medium = std::conditional_t<sizeof(Int) == 4, int16_t, int32_t>;
    // Code 0 uses no bytes. Codes 1, 2 and 3 use 1, 2 and 4 bytes for 32-bit integers, and 2, 4
    // and 8 bytes for 64-bit ones.
    switch (code) {
      case 0:
        delta = common_;
        return true;
      case 1:
        return take<Small, kChecked>(delta);
      case 2:
        return take<Medium, kChecked>(delta);
      default:
        return take<Int, kChecked>(delta);
    }
  }

 private:
  // Without kChecked the caller must have asked holds() first. The deltas are packed without
  // alignment, hence the memcpy.
  template <class T, bool kChecked>
  bool take(Wide& delta) {
    if (kChecked && static_cast<size_t>(end_ - at_) < sizeof(T)) return false;
    T v;
    std::memcpy(&v, at_, sizeof(T));
    at_ += sizeof(T);
    // The cast through Int extends the sign: the byte 0xff becomes -1, not 255.
    delta = static_cast<Wide>(static_cast<Int>(v));
    return true;
  }

  // Deltas are unsigned so that the running sum wraps around, where a signed overflow would be
  // undefined.
  Wide common_;
  const char* at_;
  const char* end_;
};

}  // namespace

// The decompressed data holds the common delta, then the codes, then the explicit deltas. For 5,
// 6, 7 with common delta 1 there is one code byte, 0b000001, and one delta byte, 5: the sum starts
// at 0, takes 5 from the bytes, then adds the common 1 twice.
template <class Int, class Out>
std::vector<Out> readCompressedInts(ByteReader& r, uint64_t count) {
  uint64_t compressedSize = r.read<uint64_t>();
  if (compressedSize > r.remaining()) r.fail("compressed integers run past the end");
  // Refused before the count enters any size computation or allocation.
  if (count > limits::kArrayElements)
    throw ReadError(std::string(kLimitPrefix) + "more than " +
                    std::to_string(limits::kArrayElements) + " integers in one array");
  if (count == 0 && compressedSize == 0) return {};
  Decompressed data = decompress(r, compressedSize, maxEncodedIntsSize<Int>(count));
  // The codes alone take a quarter byte per integer: check before sizing the output.
  uint64_t codesSize = (count * 2 + 7) / 8;
  // Covers the read of the common delta and every later read of `codes`, so only the deltas still
  // need checking.
  if (data.size() < sizeof(Int) + codesSize) r.fail("integer coding is shorter than its count");
  Int common;
  std::memcpy(&common, data.data(), sizeof(Int));
  const auto* codes = reinterpret_cast<const uint8_t*>(data.data() + sizeof(Int));
  DeltaReader<Int> deltas(common, data.data() + sizeof(Int) + codesSize, data.data() + data.size());
  std::vector<Out> out(static_cast<size_t>(count));
  typename DeltaReader<Int>::Wide previous = 0, delta = 0;
  auto keep = [&](size_t i) {
    previous += delta;
    // Passing through Int keeps the sign when Out is a floating type, and keeps the bits when Out
    // is unsigned.
    out[i] = static_cast<Out>(static_cast<Int>(previous));
  };
  // Four values a code byte; their deltas are read unchecked while the bytes surely hold them.
  size_t i = 0;
  for (; i + 4 <= count && deltas.holds(4); i += 4) {
    unsigned byte = codes[i / 4];
    for (unsigned k = 0; k < 4; ++k) {
      deltas.template next<false>((byte >> (k * 2)) & 3, delta);
      keep(i + k);
    }
  }
  // holds() asks for full-width deltas, so besides the last one to three values this loop also
  // takes values whose narrow deltas lie near the end of the data.
  for (; i < count; ++i) {
    unsigned code = (codes[i / 4] >> ((i % 4) * 2)) & 3;
    if (!deltas.template next<true>(code, delta))
      r.fail("integer coding is shorter than its codes");
    keep(i);
  }
  return out;
}

// The template's body is in this file, so each pair of Int and Out used elsewhere must be listed
// here.
template std::vector<int32_t> readCompressedInts<int32_t>(ByteReader&, uint64_t);
template std::vector<uint32_t> readCompressedInts<int32_t, uint32_t>(ByteReader&, uint64_t);
template std::vector<int64_t> readCompressedInts<int64_t>(ByteReader&, uint64_t);
template std::vector<uint64_t> readCompressedInts<int64_t, uint64_t>(ByteReader&, uint64_t);
template std::vector<float> readCompressedInts<int32_t, float>(ByteReader&, uint64_t);
template std::vector<double> readCompressedInts<int32_t, double>(ByteReader&, uint64_t);

}  // namespace usd::crate
