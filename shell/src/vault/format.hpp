#pragma once

// The vault's storage format: the JSON text of the secrets, its cutting into chunk entries, and
// the header entry that names the current chunks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmoor::vault {

// Secrets by name, ordered by the bytes of their names.
using SecretMap = std::map<std::string, std::string, std::less<>>;

// The entry holding the header (or, in older vaults, the whole JSON text).
inline constexpr std::string_view kHeaderEntry = "vault";
// Characters (code points) per chunk entry.
inline constexpr std::size_t kChunkLength = 600;
// The largest JSON text the vault stores, in bytes.
inline constexpr std::size_t kMaxJsonBytes = std::size_t{1} << 20;
// The most chunks a JSON text of kMaxJsonBytes can take (every character at least one byte).
inline constexpr std::uint64_t kMaxChunkCount = (kMaxJsonBytes - 1) / kChunkLength + 1;

struct VaultHeader {
  std::uint64_t generation = 0;
  std::uint64_t count = 0;
  bool operator==(const VaultHeader&) const = default;
};

// "<generation>:<count>", both unsigned 64-bit decimals with at most one leading "+". Nothing for
// any other text, and for a count beyond kMaxChunkCount.
std::optional<VaultHeader> parse_header(std::string_view text);
std::string format_header(VaultHeader header);

// True for the one-entry form: the header entry holding the JSON text itself.
bool is_single_entry_form(std::string_view header_text);

// "vault.<generation>.<index>"
std::string chunk_entry(std::uint64_t generation, std::uint64_t index);

struct ChunkEntry {
  std::uint64_t generation = 0;
  std::uint64_t index = 0;
  bool operator==(const ChunkEntry&) const = default;
};
// The generation and index of an entry name exactly as chunk_entry writes it; nothing for any
// other name.
std::optional<ChunkEntry> parse_chunk_entry(std::string_view account);
// True when the header names the chunk: its generation, and an index below its count.
bool header_names(VaultHeader header, ChunkEntry chunk);

// Consecutive runs of kChunkLength code points of UTF-8 text; the last holds the rest. Empty
// text gives no chunks.
std::vector<std::string_view> split_chunks(std::string_view text);

// Compact JSON object, members in byte order of their names, escaping only the quotation mark,
// the backslash and control characters. Nothing when a name or value is not UTF-8 text.
std::optional<std::string> write_secrets_json(const SecretMap& secrets);

struct JsonReadError {
  std::string message;  // the reader's description; never contains stored text
};
// A JSON object whose values are all strings, followed only by white space.
std::variant<SecretMap, JsonReadError> read_secrets_json(std::string_view text);

}  // namespace quillmoor::vault
