#include "formats/crate/compression.hpp"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "io/limits.hpp"

namespace usd::crate {

uint64_t maxExpansion(uint64_t compressedSize) {
  constexpr uint64_t kCeiling = UINT64_MAX / limits::kLz4MaxRatio - 64;
  return std::min(compressedSize, kCeiling) * limits::kLz4MaxRatio + 64;
}

std::string decompress(ByteReader& r, uint64_t compressedSize, uint64_t maxSize) {
  std::string_view src = r.readBytes(compressedSize);
  if (src.empty()) {
    if (maxSize == 0) return {};  // nothing was stored for an empty list
    r.fail("compressed data is empty");
  }
  uint64_t natural = std::min(maxSize, maxExpansion(compressedSize));
  bool limited = natural > limits::kDecompressedBytes;
  uint64_t capacity = limited ? limits::kDecompressedBytes : natural;
  auto overflow = [&]() {
    if (limited)
      throw ReadError(std::string(kLimitPrefix) + "compressed data expands past " +
                      std::to_string(limits::kDecompressedBytes) + " bytes");
    r.fail("compressed data is corrupt or larger than declared");
  };
  std::string out(static_cast<size_t>(capacity), '\0');
  auto chunks = static_cast<uint8_t>(src[0]);
  size_t produced = 0;
  auto block = [&](std::string_view in) {
    if (in.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
      r.fail("compressed chunk is too large");
    int n = LZ4_decompress_safe(in.data(), out.data() + produced, static_cast<int>(in.size()),
                                static_cast<int>(out.size() - produced));
    if (n < 0) overflow();
    produced += static_cast<size_t>(n);
  };
  if (chunks == 0) {
    block(src.substr(1));
  } else {
    ByteReader chunkReader(src.substr(1), "compressed data");
    for (unsigned i = 0; i < chunks; ++i) {
      if (chunkReader.remaining() < 4) r.fail("compressed chunk header is missing");
      int32_t size = chunkReader.read<int32_t>();
      if (size <= 0 || static_cast<uint64_t>(size) > chunkReader.remaining())
        r.fail("compressed chunk size lies past its data");
      block(chunkReader.readBytes(static_cast<uint64_t>(size)));
    }
  }
  out.resize(produced);
  return out;
}

template <class Int>
std::vector<Int> readCompressedInts(ByteReader& r, uint64_t count) {
  uint64_t compressedSize = r.read<uint64_t>();
  if (compressedSize > r.remaining()) r.fail("compressed integers run past the end");
  if (count > limits::kArrayElements)
    throw ReadError(std::string(kLimitPrefix) + "more than " +
                    std::to_string(limits::kArrayElements) + " integers in one array");
  if (count == 0 && compressedSize == 0) return {};
  std::string data = decompress(r, compressedSize, maxEncodedIntsSize<Int>(count));
  // The codes alone take a quarter byte per integer: check before sizing the output.
  uint64_t codesSize = (count * 2 + 7) / 8;
  if (data.size() < sizeof(Int) + codesSize) r.fail("integer coding is shorter than its count");
  using Wide = std::make_unsigned_t<Int>;
  using Small = std::conditional_t<sizeof(Int) == 4, int8_t, int16_t>;
  using Medium = std::conditional_t<sizeof(Int) == 4, int16_t, int32_t>;
  Int common;
  std::memcpy(&common, data.data(), sizeof(Int));
  const char* codes = data.data() + sizeof(Int);
  size_t pos = sizeof(Int) + static_cast<size_t>(codesSize);
  std::vector<Int> out(static_cast<size_t>(count));
  Wide previous = 0;
  auto take = [&](auto sample) {
    using T = decltype(sample);
    if (data.size() - pos < sizeof(T)) r.fail("integer coding is shorter than its codes");
    T v;
    std::memcpy(&v, data.data() + pos, sizeof(T));
    pos += sizeof(T);
    return static_cast<Wide>(static_cast<Int>(v));
  };
  for (size_t i = 0; i < count; ++i) {
    unsigned code = (static_cast<uint8_t>(codes[i / 4]) >> ((i % 4) * 2)) & 3;
    Wide delta = code == 0   ? static_cast<Wide>(common)
                 : code == 1 ? take(Small{})
                 : code == 2 ? take(Medium{})
                             : take(Int{});
    previous += delta;
    out[i] = static_cast<Int>(previous);
  }
  return out;
}

template std::vector<int32_t> readCompressedInts<int32_t>(ByteReader&, uint64_t);
template std::vector<int64_t> readCompressedInts<int64_t>(ByteReader&, uint64_t);

}  // namespace usd::crate
