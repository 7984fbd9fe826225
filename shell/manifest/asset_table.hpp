#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "perfect_hash.hpp"

// The embedded front end: every file of the page's build output, Brotli-compressed, under the
// path the web view requests it at, with the script hashes the page's policy admits.
namespace quillmoor::manifest {

struct AssetEntry {
  std::string_view path;
  std::string_view body;  // one complete Brotli stream
};

enum class HashKind { Script, Style };

struct HashRecord {
  HashKind kind = HashKind::Script;
  std::string_view text;  // 'sha256-<Base64>'
};

struct PageHashes {
  std::string_view path;
  std::span<const HashRecord> hashes;
};

template <typename Entry>
struct PerfectTable {
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;

  const Entry* find(std::string_view path) const {
    auto slot = perfect_slot(key, displacements, entries.size(), path);
    if (!slot || entries[*slot].path != path) return nullptr;
    return &entries[*slot];
  }
};

class AssetTable {
 public:
  AssetTable(PerfectTable<AssetEntry> assets, std::span<const HashRecord> script_hashes,
             PerfectTable<PageHashes> pages)
      : assets_(assets), script_hashes_(script_hashes), pages_(pages) {}

  // The decompressed body; nothing when the path has no entry or its body does not decompress.
  std::optional<std::string> get(std::string_view path) const;
  // Whether the path has an entry at all (whatever its body).
  bool contains(std::string_view path) const { return assets_.find(path) != nullptr; }
  // The global script hashes followed by those of the page's inline scripts.
  std::vector<HashRecord> script_hashes(std::string_view page) const;
  // Every entry, in slot order.
  std::span<const AssetEntry> entries() const { return assets_.entries; }

 private:
  PerfectTable<AssetEntry> assets_;
  std::span<const HashRecord> script_hashes_;
  PerfectTable<PageHashes> pages_;
};

// Decompresses one whole Brotli stream; nothing when it is not one.
std::optional<std::string> brotli_decompress(std::string_view stream);

// The table built from the page's build output (generated when the shell is built).
AssetTable embedded_asset_table();

}  // namespace quillmoor::manifest
