#pragma once
// The module's own limits on what one layer may make it hold.
#include <cstddef>
#include <cstdint>

namespace usd::limits {

// Prims may nest this deep in a composed stage.
inline constexpr size_t kPrimDepth = 256;
// Brackets, prims and dictionaries may nest this deep in a text layer (above kPrimDepth, so that
// deep scenes reach composition's own check with its clearer text).
inline constexpr size_t kTextNesting = 1024;
// Dictionaries may nest this deep in a binary layer's values.
inline constexpr size_t kValueNesting = 1024;
// Elements in one path of a binary layer's path tree.
inline constexpr size_t kPathDepth = 1024;
// Bytes one decompressed section or array may take.
inline constexpr uint64_t kDecompressedBytes = uint64_t{1} << 29;
// Elements in one array value.
inline constexpr uint64_t kArrayElements = uint64_t{1} << 28;
// Bytes of values one binary layer may unpack (values shared by many fields count each time).
inline constexpr uint64_t kLayerValueBytes = uint64_t{1} << 30;
// Bytes all paths of one binary layer may take as text.
inline constexpr uint64_t kPathTextBytes = uint64_t{1} << 28;
// Packages inside packages, as deep as a location may name them.
inline constexpr size_t kPackageNesting = 16;
// What LZ4 can make of one compressed byte at most.
inline constexpr uint64_t kLz4MaxRatio = 255;

}  // namespace usd::limits
