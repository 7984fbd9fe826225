/*
 * Fixes the numbers of the binary layer format: header, type codes, and the bit layouts of value
 * descriptors and list operation headers. The reader compares and casts raw file data against
 * them, so changing one changes which files can be read.
 */
#pragma once
// Constants of the binary layer format, shared by its reader and the test writer.
#include <cstdint>

namespace usd::crate {

inline constexpr char kMagic[8] = {'P', 'X', 'R', '-', 'U', 'S', 'D', 'C'};
inline constexpr uint64_t kHeaderSize = 88;
// Shorter names are ended by a zero byte within the 16.
inline constexpr uint64_t kSectionNameSize = 16;
// Closes each run of field indexes in the field set table, so it can never serve as an index
// itself.
inline constexpr uint32_t kFieldSetEnd = 0xffffffffu;
// Arrays shorter than this are stored plainly even when marked compressed.
inline constexpr uint64_t kMinCompressedArraySize = 16;

struct Version {
  uint8_t major = 0, minor = 0, patch = 0;
  // Compares numbers from major to patch, so 0.10.0 is at least 0.9.5.
  bool atLeast(uint8_t ma, uint8_t mi, uint8_t pa) const {
    if (major != ma) return major > ma;
    if (minor != mi) return minor > mi;
    return patch >= pa;
  }
};

// These codes are the type byte stored in every descriptor and must keep their numbers.
enum class Type : uint8_t {
  Invalid = 0,
  Bool = 1,
  UChar = 2,
  Int = 3,
  UInt = 4,
  Int64 = 5,
  UInt64 = 6,
  Half = 7,
  Float = 8,
  Double = 9,
  String = 10,
  Token = 11,
  AssetPath = 12,
  Matrix2d = 13,
  Matrix3d = 14,
  Matrix4d = 15,
  Quatd = 16,
  Quatf = 17,
  Quath = 18,
  Vec2d = 19,
  Vec2f = 20,
  Vec2h = 21,
  Vec2i = 22,
  Vec3d = 23,
  Vec3f = 24,
  Vec3h = 25,
  Vec3i = 26,
  Vec4d = 27,
  Vec4f = 28,
  Vec4h = 29,
  Vec4i = 30,
  Dictionary = 31,
  TokenListOp = 32,
  StringListOp = 33,
  PathListOp = 34,
  ReferenceListOp = 35,
  IntListOp = 36,
  Int64ListOp = 37,
  UIntListOp = 38,
  UInt64ListOp = 39,
  PathVector = 40,
  TokenVector = 41,
  Specifier = 42,
  Permission = 43,
  Variability = 44,
  VariantSelectionMap = 45,
  TimeSamples = 46,
  Payload = 47,
  DoubleVector = 48,
  LayerOffsetVector = 49,
  StringVector = 50,
  ValueBlock = 51,
  Value = 52,
  UnregisteredValue = 53,
  UnregisteredValueListOp = 54,
  PayloadListOp = 55,
  TimeCode = 56,
};

// One value's 64-bit descriptor: flags, type, and a 48-bit payload (an offset or the value).
struct ValueRep {
  // Bits 63 to 61 are the flags, 55 to 48 the type and 47 to 0 the payload. An inlined Int of 7 is
  // 0x4003000000000007.
  uint64_t bits = 0;
  static constexpr uint64_t kArray = uint64_t{1} << 63;
  static constexpr uint64_t kInlined = uint64_t{1} << 62;
  static constexpr uint64_t kCompressed = uint64_t{1} << 61;
  static constexpr uint64_t kPayloadMask = (uint64_t{1} << 48) - 1;

  bool isArray() const { return bits & kArray; }
  bool isInlined() const { return bits & kInlined; }
  bool isCompressed() const { return bits & kCompressed; }
  // The byte comes from the file and may match no enumerator, so a switch over it needs a default.
  Type type() const { return static_cast<Type>((bits >> 48) & 0xff); }
  uint64_t payload() const { return bits & kPayloadMask; }
  static ValueRep make(Type type, bool inlined, bool array, uint64_t payload) {
    return ValueRep{(array ? kArray : 0) | (inlined ? kInlined : 0) |
                    (static_cast<uint64_t>(type) << 48) | (payload & kPayloadMask)};
  }
};

// List operation header bits.
enum ListOpBits : uint8_t {
  kIsExplicit = 1 << 0,
  kHasExplicitItems = 1 << 1,
  kHasAddedItems = 1 << 2,
  kHasDeletedItems = 1 << 3,
  kHasOrderedItems = 1 << 4,
  kHasPrependedItems = 1 << 5,
  kHasAppendedItems = 1 << 6,
};

}  // namespace usd::crate
