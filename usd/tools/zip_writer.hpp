#pragma once
// Writes zip archives the way USD packages are laid out: stored entries whose data starts on a
// 64-byte boundary. A test tool; it can also write the entry kinds packages must refuse.
#include <string>
#include <vector>

namespace usd::tools {

struct ZipEntry {
  std::string name;
  std::string data;
  uint16_t method = 0;  // what the headers claim; the data is written as given
  uint16_t flags = 0;
};

struct ZipOptions {
  bool zip64 = false;  // write zip64 extra fields and end records
};

std::string writeZip(const std::vector<ZipEntry>& entries, ZipOptions options = {});
uint32_t crc32(std::string_view data);

}  // namespace usd::tools
