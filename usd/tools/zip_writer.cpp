/*
 * Builds a zip archive in memory, storing data uncompressed. Each entry goes straight to the
 * output while its directory record collects in a second buffer, which is appended after the last
 * entry and followed by the end records. Offsets are read from the output's size just before a
 * piece is appended, so the order of appends must not change.
 */
#include "zip_writer.hpp"

#include <cstdint>
#include <cstring>

namespace usd::tools {
namespace {

// Appends the value's bytes in host order, which matches zip's little-endian fields on a
// little-endian machine. Callers spell out T because it sets the field's width.
template <class T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

uint32_t crc32(std::string_view data) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch. Empty data gives 0.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Without zip64, counts, sizes and offsets are cast down to their 16 or 32-bit fields, so the
// caller must keep them within range.
std::string writeZip(const std::vector<ZipEntry>& entries, ZipOptions options) {
  std::string out, central;
  const uint32_t marker = 0xffffffffu;
  for (const ZipEntry& e : entries) {
    uint64_t local = out.size();
    uint32_t crc = crc32(e.data);
    uint64_t size = e.data.size();
    // Pad the extra field so that the data begins on a 64-byte boundary.
    size_t zip64Extra = options.zip64 ? 20 : 0;
    // 30 is the fixed part of a local header. A first entry named root.usda ends its header at 39
    // and gets 25 bytes of padding.
    size_t headerEnd = local + 30 + e.name.size() + zip64Extra;
    size_t pad = (64 - headerEnd % 64) % 64;
    // An extra field needs 4 bytes for its own tag and length, so a gap of 1 to 3 grows by a whole
    // 64: 2 becomes 66.
    if (pad > 0 && pad < 4) pad += 64;
    put<uint32_t>(out, 0x04034b50);
    put<uint16_t>(out, options.zip64 ? 45 : 20);
    put<uint16_t>(out, e.flags);
    put<uint16_t>(out, e.method);
    put<uint32_t>(out, 0);  // time and date
    put<uint32_t>(out, crc);
    put<uint32_t>(out, options.zip64 ? marker : static_cast<uint32_t>(size));
    put<uint32_t>(out, options.zip64 ? marker : static_cast<uint32_t>(size));
    put<uint16_t>(out, static_cast<uint16_t>(e.name.size()));
    put<uint16_t>(out, static_cast<uint16_t>(zip64Extra + pad));
    out += e.name;
    if (options.zip64) {
      // Tag and length plus two 8-byte sizes make the 20 bytes counted in zip64Extra.
      put<uint16_t>(out, 0x0001);
      put<uint16_t>(out, 16);
      put<uint64_t>(out, size);
      put<uint64_t>(out, size);
    }
    if (pad) {
      put<uint16_t>(out, 0x1986);  // padding, as packages write it
      put<uint16_t>(out, static_cast<uint16_t>(pad - 4));
      out.append(pad - 4, '\0');
    }
    out += e.data;

    put<uint32_t>(central, 0x02014b50);
    put<uint16_t>(central, options.zip64 ? 45 : 20);
    put<uint16_t>(central, options.zip64 ? 45 : 20);
    put<uint16_t>(central, e.flags);
    put<uint16_t>(central, e.method);
    put<uint32_t>(central, 0);
    put<uint32_t>(central, crc);
    put<uint32_t>(central, options.zip64 ? marker : static_cast<uint32_t>(size));
    put<uint32_t>(central, options.zip64 ? marker : static_cast<uint32_t>(size));
    put<uint16_t>(central, static_cast<uint16_t>(e.name.size()));
    // 4 bytes of tag and length plus 24 for both sizes and the local offset. The alignment padding
    // is not repeated here.
    put<uint16_t>(central, options.zip64 ? 28 : 0);
    put<uint16_t>(central, 0);  // comment
    put<uint16_t>(central, 0);  // disk
    put<uint16_t>(central, 0);  // internal attributes
    put<uint32_t>(central, 0);  // external attributes
    put<uint32_t>(central, options.zip64 ? marker : static_cast<uint32_t>(local));
    central += e.name;
    if (options.zip64) {
      put<uint16_t>(central, 0x0001);
      put<uint16_t>(central, 24);
      put<uint64_t>(central, size);
      put<uint64_t>(central, size);
      put<uint64_t>(central, local);
    }
  }
  uint64_t centralOffset = out.size();
  out += central;
  if (options.zip64) {
    uint64_t end64 = out.size();
    put<uint32_t>(out, 0x06064b50);
    // The record's length without its first 12 bytes, the signature and this field.
    put<uint64_t>(out, 44);
    put<uint16_t>(out, 45);
    put<uint16_t>(out, 45);
    put<uint32_t>(out, 0);
    put<uint32_t>(out, 0);
    put<uint64_t>(out, entries.size());
    put<uint64_t>(out, entries.size());
    put<uint64_t>(out, central.size());
    put<uint64_t>(out, centralOffset);
    // The locator tells readers where the zip64 end record starts; it must sit directly before the
    // ordinary end record.
    put<uint32_t>(out, 0x07064b50);
    put<uint32_t>(out, 0);
    put<uint64_t>(out, end64);
    put<uint32_t>(out, 1);
  }
  put<uint32_t>(out, 0x06054b50);
  put<uint16_t>(out, 0);
  put<uint16_t>(out, 0);
  // All ones sends a reader to the zip64 record for the real count.
  uint16_t count = options.zip64 ? 0xffff : static_cast<uint16_t>(entries.size());
  put<uint16_t>(out, count);
  put<uint16_t>(out, count);
  put<uint32_t>(out, options.zip64 ? marker : static_cast<uint32_t>(central.size()));
  put<uint32_t>(out, options.zip64 ? marker : static_cast<uint32_t>(centralOffset));
  put<uint16_t>(out, 0);
  return out;
}

}  // namespace usd::tools
