#pragma once
// A zip archive read from memory through its central directory (zip64 included). Entries are
// inflated on demand and never past their declared size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/bytes.hpp"

namespace viewer {

// Archives whose entries declare more than this in all are refused.
inline constexpr uint64_t kMaxZipUncompressed = 512ull << 20;

class ZipArchive {
 public:
  struct Entry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint32_t crc32 = 0;
  };

  // Reads the directory; fails (ModelError with the reason) for a damaged archive, an encrypted
  // entry or more than kMaxZipUncompressed declared.
  explicit ZipArchive(ByteView bytes);

  const std::vector<Entry>& entries() const { return entries_; }
  // The entry of that name, compared without letter case as package names are.
  const Entry* find(std::string_view name) const;
  // The entry's bytes; fails for an unknown method, damaged data or a checksum mismatch.
  std::vector<uint8_t> read(const Entry& entry) const;

 private:
  ByteView bytes_;
  std::vector<Entry> entries_;
};

}  // namespace viewer
