/*
 * Finds the end record at the back of the archive, follows it to the central directory and turns
 * each record there into an Entry, checking offsets and sizes against the data before using them.
 * Reading an entry later goes through its local header to the data, which is copied or inflated
 * and then checked against size and checksum. The archive keeps only a view, so the bytes must
 * outlive it. Failures surface as ModelError.
 */
#include "formats/zip_archive.hpp"

#include <algorithm>
#include <cctype>

#include "model/model_error.hpp"
#include "zlib.h"

namespace viewer {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

[[noreturn]] void zipFault(const std::string& what) {
  throw ModelError("a damaged zip archive: " + what);
}

struct Cursor {
  ByteView bytes;
  uint64_t at;
  template <class T>
  T take() {
    // The first test keeps the subtraction in the second from wrapping. Code that skips fields by
    // adding to `at` can therefore overshoot, and the next take reports it.
    if (at > bytes.size() || sizeof(T) > bytes.size() - at) zipFault("a record runs past the end");
    T value = readLittle<T>(bytes.data() + at);
    at += sizeof(T);
    return value;
  }
};

uint64_t findEnd(ByteView bytes) {
  if (bytes.size() < 22) zipFault("no end of central directory");
  // The end record sits in the last 22 bytes plus a comment of at most 65,535.
  uint64_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
  // Scans backwards from the last place a 22-byte record fits, so the match nearest the end wins.
  // The extra 1 offsets the decrement in the condition, which lets the body also see `lowest`
  // without the unsigned counter wrapping at 0.
  for (uint64_t at = bytes.size() - 22 + 1; at-- > lowest;) {
    if (readLittle<uint32_t>(bytes.data() + at) == kEndSignature) return at;
  }
  zipFault("no end of central directory");
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Sizes and offset that did not fit in 32 bits move into the zip64 extra field, in this order.
void applyZip64(ByteView extra, ZipArchive::Entry& entry, bool sizeMissing, bool compressedMissing,
                bool offsetMissing) {
  Cursor cursor{extra, 0};
  while (cursor.at + 4 <= extra.size()) {
    uint16_t id = cursor.take<uint16_t>();
    uint16_t size = cursor.take<uint16_t>();
    if (size > extra.size() - cursor.at) zipFault("an extra field runs past its entry");
    if (id == 0x0001) {
      Cursor field{extra.subspan(cursor.at, size), 0};
      // The field holds only the values whose 32-bit slots were 0xffffffff, packed without gaps,
      // so reading one that is not there would shift those after it.
      if (sizeMissing) entry.uncompressedSize = field.take<uint64_t>();
      if (compressedMissing) entry.compressedSize = field.take<uint64_t>();
      if (offsetMissing) entry.localHeaderOffset = field.take<uint64_t>();
      return;
    }
    cursor.at += size;
  }
  if (sizeMissing || compressedMissing || offsetMissing)
    zipFault("a zip64 entry without its sizes");
}

}  // namespace

ZipArchive::ZipArchive(ByteView bytes) : bytes_(bytes) {
  uint64_t endAt = findEnd(bytes);
  // Skips the signature, the two disk numbers and the per-disk entry count, 4 + 2 + 2 + 2 bytes,
  // to reach the total count.
  Cursor end{bytes, endAt + 10};
  uint64_t count = end.take<uint16_t>();
  uint64_t directorySize = end.take<uint32_t>();
  uint64_t directoryAt = end.take<uint32_t>();
  // Any one of these at its maximum means the real values are in the zip64 end record, found
  // through the 20-byte locator directly in front of the ordinary one.
  if (count == 0xffff || directorySize == 0xffffffff || directoryAt == 0xffffffff) {
    if (endAt < 20) zipFault("no zip64 locator");
    Cursor locator{bytes, endAt - 20};
    if (locator.take<uint32_t>() != kZip64LocatorSignature) zipFault("no zip64 locator");
    locator.at += 4;
    Cursor end64{bytes, locator.take<uint64_t>()};
    if (end64.take<uint32_t>() != kZip64EndSignature) zipFault("no zip64 end of central directory");
    end64.at += 8 + 2 + 2 + 4 + 4 + 8;
    count = end64.take<uint64_t>();
    directorySize = end64.take<uint64_t>();
    directoryAt = end64.take<uint64_t>();
  }
  // Written as a subtraction because the sum of two 64-bit values from the file could wrap.
  if (directoryAt > bytes.size() || directorySize > bytes.size() - directoryAt)
    zipFault("the central directory lies outside the file");
  // Each directory record takes at least 46 bytes.
  if (count > directorySize / 46) zipFault("more entries than the central directory holds");
  // Comes after the count check, so a false count cannot ask for more memory than the directory's
  // size justifies.
  entries_.reserve(count);
  // The view starts at byte 0 and ends with the directory, so record.at is also an offset into
  // `bytes`, and no record can read past the directory.
  Cursor record{bytes.first(directoryAt + directorySize), directoryAt};
  uint64_t declared = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (record.take<uint32_t>() != kCentralSignature) zipFault("a bad central directory record");
    record.at += 4;
    uint16_t flags = record.take<uint16_t>();
    Entry entry;
    entry.method = record.take<uint16_t>();
    record.at += 4;
    entry.crc32 = record.take<uint32_t>();
    entry.compressedSize = record.take<uint32_t>();
    entry.uncompressedSize = record.take<uint32_t>();
    uint16_t nameLength = record.take<uint16_t>();
    uint16_t extraLength = record.take<uint16_t>();
    uint16_t commentLength = record.take<uint16_t>();
    record.at += 8;
    entry.localHeaderOffset = record.take<uint32_t>();
    if (record.at + nameLength + extraLength + commentLength > record.bytes.size())
      zipFault("a directory record runs past the directory");
    entry.name.assign(asText(bytes.subspan(record.at, nameLength)));
    applyZip64(bytes.subspan(record.at + nameLength, extraLength), entry,
               entry.uncompressedSize == 0xffffffff, entry.compressedSize == 0xffffffff,
               entry.localHeaderOffset == 0xffffffff);
    record.at += nameLength + extraLength + commentLength;
    if (flags & 1) throw ModelError("the zip archive has an encrypted entry: " + entry.name);
    // `declared` never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
    // zip64 size could. This total also bounds the buffer that read allocates for an entry.
    if (entry.uncompressedSize > kMaxZipUncompressed - declared)
      throw ModelError("the zip archive declares more than 512 MiB of content");
    declared += entry.uncompressedSize;
    entries_.push_back(std::move(entry));
  }
}

// A linear search; of names that differ only in case, the first in directory order wins.
const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
  for (const Entry& entry : entries_)
    if (equalNoCase(entry.name, name)) return &entry;
  return nullptr;
}

std::vector<uint8_t> ZipArchive::read(const Entry& entry) const {
  Cursor local{bytes_, entry.localHeaderOffset};
  if (local.take<uint32_t>() != kLocalSignature) zipFault("a bad local header for " + entry.name);
  // Skips to the name length at offset 26. The lengths are taken from the local header because its
  // extra field may differ in size from the directory's.
  local.at += 22;
  uint64_t nameLength = local.take<uint16_t>();
  uint64_t extraLength = local.take<uint16_t>();
  uint64_t dataAt = local.at + nameLength + extraLength;
  if (dataAt > bytes_.size() || entry.compressedSize > bytes_.size() - dataAt)
    zipFault(entry.name + " runs past the end of the archive");
  ByteView data = bytes_.subspan(dataAt, entry.compressedSize);
  std::vector<uint8_t> out(entry.uncompressedSize);
  if (entry.method == 0) {
    if (entry.compressedSize != entry.uncompressedSize) zipFault("a stored entry with two sizes");
    std::copy(data.begin(), data.end(), out.begin());
  } else if (entry.method == 8) {
    z_stream stream{};
    Bytef none = 0;  // zlib wants an output pointer even when there is no room
    stream.next_out = &none;
    // Negative window bits select raw deflate, the form zip stores, without zlib's header and
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ModelError("out of memory");
    // Fed and drained in slices below 4 GiB, the width of zlib's counters.
    uint64_t fed = 0, produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      if (stream.avail_in == 0 && fed < data.size()) {
        stream.next_in = const_cast<Bytef*>(data.data() + fed);
        stream.avail_in = static_cast<uInt>(std::min<uint64_t>(data.size() - fed, 1u << 30));
        fed += stream.avail_in;
      }
      if (stream.avail_out == 0 && produced < out.size()) {
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, 1u << 30));
        // `produced` counts room handed to zlib, not bytes written; the unused rest is subtracted
        // after the loop.
        produced += stream.avail_out;
      }
      uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
      status = inflate(&stream, Z_NO_FLUSH);
      // Without progress the loop would spin forever, for instance when the output is full but the
      // stream goes on. The status is then not Z_STREAM_END, so the check below rejects the entry.
      if (status == Z_BUF_ERROR ||
          (status == Z_OK && inBefore == stream.avail_in && outBefore == stream.avail_out)) {
        break;  // no input left, or no room left before the stream's end
      }
    }
    uint64_t written = produced - stream.avail_out;
    // Releases zlib's state before the check that may throw; nothing between the init and here
    // throws.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || written != out.size())
      zipFault(entry.name + " does not inflate to its declared size");
  } else {
    throw ModelError("the zip archive uses an unsupported compression method for " + entry.name);
  }
  uLong sum = crc32(0, nullptr, 0);
  for (uint64_t at = 0; at < out.size(); at += 1u << 30) {
    sum = crc32(sum, out.data() + at,
                static_cast<uInt>(std::min<uint64_t>(out.size() - at, 1u << 30)));
  }
  if (sum != entry.crc32) zipFault(entry.name + " fails its checksum");
  return out;
}

}  // namespace viewer
