#pragma once
// LZF, the compression of binary_compressed PCD data.
#include <cstdint>
#include <span>

#include "model/bytes.hpp"

namespace viewer {

// LZF never expands data more than this: a three-byte back reference copies at most 264 bytes.
inline constexpr uint64_t kLzfMaxRatio = 88;

// Decompresses `in` into `out`; false unless the data is well formed and fills `out` exactly.
bool lzfDecompress(ByteView in, std::span<uint8_t> out);

}  // namespace viewer
