#pragma once
// USD packages (.usdz): zip archives whose entries are stored uncompressed and unencrypted.
#include <string>
#include <string_view>
#include <vector>

#include "io/bytes.hpp"
#include "io/text_map.hpp"

namespace usd {

struct PackageEntry {
  std::string name;
  uint64_t dataOffset = 0;
  uint64_t size = 0;
  uint16_t method = 0;
  bool encrypted = false;
};

class Package {
 public:
  // Reads the central directory; throws ReadError when the archive is damaged.
  static Package open(Bytes bytes, std::string_view location);

  const std::vector<PackageEntry>& entries() const { return entries_; }
  const PackageEntry* find(std::string_view name) const;
  // The first entry that is a USD layer: the package's root layer.
  const PackageEntry* rootLayer() const;
  // An entry's bytes; throws ReadError for encrypted and compressed entries.
  Bytes read(const PackageEntry& entry) const;

 private:
  Bytes bytes_;
  std::string location_;
  std::vector<PackageEntry> entries_;
  TextMap<size_t> byName_;  // the first entry of each name
};

}  // namespace usd
