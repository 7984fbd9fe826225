/*
 * Opens a zip archive held in memory and hands out its entries as slices of the same buffer.
 * Opening searches backwards for the end record, follows it to the central directory, and checks
 * each entry there against its local header before listing it. Lookups then use only the resulting
 * list and name index. Compressed and encrypted entries are listed too, and are refused only when
 * their bytes are requested.
 */
#include "formats/usdz/package.hpp"

#include <algorithm>

#include "formats/layer_file.hpp"
#include "io/byte_reader.hpp"
#include "io/errors.hpp"

namespace usd {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr size_t kEndRecordSize = 22;

std::string methodName(uint16_t method) {
  switch (method) {
    case 8:
      return "deflate";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "lzma";
    case 93:
      return "zstd";
    case 95:
      return "xz";
    default:
      return "method " + std::to_string(method);
  }
}

struct Directory {
  uint64_t count = 0, size = 0, offset = 0;
};

// Scans downwards, so the signature nearest the end of the file wins. A 22-byte file is tried at
// position 0 only.
Directory findDirectory(ByteReader& r) {
  if (r.size() < kEndRecordSize) r.fail("too short to be a zip archive");
  // The end record sits before a comment of at most 65535 bytes.
  size_t lowest = r.size() > kEndRecordSize + 65535 ? r.size() - kEndRecordSize - 65535 : 0;
  for (size_t pos = r.size() - kEndRecordSize + 1; pos-- > lowest;) {
    r.seek(pos);
    if (r.read<uint32_t>() != kEndOfDirectory) continue;
    r.skip(6);
    Directory d;
    d.count = r.read<uint16_t>();
    d.size = r.read<uint32_t>();
    d.offset = r.read<uint32_t>();
    // A field at its maximum means the real value did not fit and sits in the zip64 end record.
    // The 20-byte locator just before this record gives its offset, and all three values are then
    // taken from there.
    if (d.count == 0xffff || d.size == 0xffffffff || d.offset == 0xffffffff) {
      if (pos < 20) r.fail("zip64 end record locator is missing");
      r.seek(pos - 20);
      if (r.read<uint32_t>() != kZip64Locator) r.fail("zip64 end record locator is missing");
      r.skip(4);
      uint64_t end64 = r.read<uint64_t>();
      r.seek(end64);
      if (r.read<uint32_t>() != kZip64End) r.fail("zip64 end record is missing");
      r.skip(8 + 2 + 2 + 4 + 4 + 8);
      d.count = r.read<uint64_t>();
      d.size = r.read<uint64_t>();
      d.offset = r.read<uint64_t>();
    }
    return d;
  }
  r.fail("no end of central directory record");
}

}  // namespace

Package Package::open(Bytes bytes, std::string_view location) {
  Package p;
  p.bytes_ = bytes;
  p.location_ = location;
  std::string_view data = bytes.view();
  const std::string damaged = "USDZ package " + std::string(location) + " is damaged";
  ByteReader r(data, damaged);
  Directory dir = findDirectory(r);
  // Testing the offset first keeps the subtraction from wrapping, and the sum offset + size, which
  // could overflow, is never formed.
  if (dir.offset > data.size() || dir.size > data.size() - dir.offset)
    r.fail("central directory lies past the end of the file");
  // Every entry takes at least 46 bytes of the directory, so the count cannot lie past it.
  if (dir.count > dir.size / 46) r.fail("central directory holds fewer entries than it claims");
  ByteReader cd(data.substr(dir.offset, dir.size), damaged);
  for (uint64_t i = 0; i < dir.count; ++i) {
    if (cd.read<uint32_t>() != kCentralHeader) cd.fail("bad central directory entry");
    cd.skip(4);
    uint16_t flags = cd.read<uint16_t>();
    uint16_t method = cd.read<uint16_t>();
    cd.skip(8);
    uint64_t compressed = cd.read<uint32_t>();
    uint64_t uncompressed = cd.read<uint32_t>();
    uint16_t nameLen = cd.read<uint16_t>();
    uint16_t extraLen = cd.read<uint16_t>();
    uint16_t commentLen = cd.read<uint16_t>();
    cd.skip(8);
    uint64_t localOffset = cd.read<uint32_t>();
    std::string name(cd.readBytes(nameLen));
    ByteReader extra(cd.readBytes(extraLen), damaged);
    cd.skip(commentLen);
    while (extra.remaining() >= 4) {
      uint16_t id = extra.read<uint16_t>();
      uint16_t len = extra.read<uint16_t>();
      ByteReader field(extra.readBytes(len), damaged);
      if (id != 0x0001) continue;
      // Zip64 stores only the values whose 32-bit field is saturated, in this order. If
      // localOffset alone is 0xffffffff, the first eight bytes are the offset, so an unconditional
      // read would assign them to the wrong value.
      if (uncompressed == 0xffffffff) uncompressed = field.read<uint64_t>();
      if (compressed == 0xffffffff) compressed = field.read<uint64_t>();
      if (localOffset == 0xffffffff) localOffset = field.read<uint64_t>();
    }
    // The local header repeats the name; its own extra field may differ in length.
    r.seek(localOffset);
    if (r.read<uint32_t>() != kLocalHeader) r.fail("entry " + name + " has no local header");
    r.skip(22);
    uint16_t localNameLen = r.read<uint16_t>();
    uint16_t localExtraLen = r.read<uint16_t>();
    if (r.readBytes(localNameLen) != name) r.fail("entry " + name + " has a different local name");
    r.skip(localExtraLen);
    PackageEntry e;
    e.name = name;
    // Data follows the 30 fixed header bytes, the name and the local extra field: a header at 0
    // with a 10-byte name and 24 extra bytes puts it at 64.
    e.dataOffset = r.tell();
    e.size = compressed;
    e.method = method;
    e.encrypted = (flags & 1) != 0;
    // read() slices without a range check and relies on this one.
    if (compressed > r.remaining()) r.fail("entry " + name + " runs past the end of the file");
    // Encryption can add bytes to stored data, so encrypted entries are exempt.
    if (method == 0 && !e.encrypted && compressed != uncompressed)
      r.fail("stored entry " + name + " has different packed and unpacked sizes");
    if (name.empty() || name.back() == '/') continue;
    // The index is the slot the push_back below fills, so this must run first. For a repeated name
    // the earlier index stays, though both entries are listed.
    p.byName_.try_emplace(name, p.entries_.size());
    p.entries_.push_back(std::move(e));
  }
  return p;
}

const PackageEntry* Package::find(std::string_view name) const {
  while (name.substr(0, 2) == "./") name.remove_prefix(2);
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &entries_[it->second];
}

const PackageEntry* Package::rootLayer() const {
  for (const PackageEntry& e : entries_)
    if (isLayerFileExtension(fileExtension(e.name))) return &e;
  return nullptr;
}

// The entry must come from this package, since its offset counts from the start of these bytes.
// The slice shares ownership of the buffer and may outlive the package.
Bytes Package::read(const PackageEntry& e) const {
  if (e.encrypted)
    throw ReadError("USDZ entry " + e.name + " is encrypted; only plain entries are read");
  if (e.method != 0)
    throw ReadError("USDZ entry " + e.name + " is " + methodName(e.method) +
                    " compressed; only stored entries are read");
  return bytes_.slice(static_cast<size_t>(e.dataOffset), static_cast<size_t>(e.size));
}

}  // namespace usd
