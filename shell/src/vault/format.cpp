/*
 * Converts between the secrets and the pieces of text kept in credential entries. On the way out
 * write_secrets_json makes the text, split_chunks cuts it, and chunk_entry and format_header spell
 * the names and the header that lead back to the pieces. On the way in the parsers answer nothing
 * for malformed text, and read_secrets_json turns the JSON library's exceptions into an error
 * value.
 */
#include "vault/format.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

namespace quillmoor::vault {
namespace {

// from_chars accepts no plus sign, so one is removed first: +7 gives 7, while ++7 gives nothing.
// Trailing characters leave stop short of end, and a value beyond 64 bits sets error; both give
// nothing.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so any other byte
// starts a new one.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The parser's message without the text it last read, which may be part of a secret.
std::string describe(const nlohmann::json::exception& error) {
  std::string message = error.what();
  if (auto bracket = message.find("] ");
      message.starts_with("[json.exception.") && bracket != std::string::npos) {
    message.erase(0, bracket + 2);
  }
  if (auto last_read = message.find("; last read:"); last_read != std::string::npos) {
    message.erase(last_read);
  }
  return message;
}

}  // namespace

std::optional<VaultHeader> parse_header(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto generation = parse_u64(text.substr(0, colon));
  const auto count = parse_u64(text.substr(colon + 1));
  // The limit works out at 1748, which keeps a damaged header from asking for an endless run of
  // chunk reads. A second colon ends up in the count and fails there.
  if (!generation || !count || *count > kMaxChunkCount) return std::nullopt;
  return VaultHeader{*generation, *count};
}

std::string format_header(VaultHeader header) {
  return std::to_string(header.generation) + ':' + std::to_string(header.count);
}

// A header starts with a digit or a plus sign, so the first character tells the two forms apart.
bool is_single_entry_form(std::string_view header_text) { return header_text.starts_with('{'); }

std::string chunk_entry(std::uint64_t generation, std::uint64_t index) {
  return std::string{kHeaderEntry} + '.' + std::to_string(generation) + '.' + std::to_string(index);
}

// Reads the numbers loosely, then rebuilds the name and compares: vault.3.07 gives 3 and 7, which
// spell vault.3.7, so it is refused.
std::optional<ChunkEntry> parse_chunk_entry(std::string_view account) {
  const std::string prefix = std::string{kHeaderEntry} + '.';
  if (!account.starts_with(prefix)) return std::nullopt;
  const auto numbers = account.substr(prefix.size());
  const auto dot = numbers.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto generation = parse_u64(numbers.substr(0, dot));
  const auto index = parse_u64(numbers.substr(dot + 1));
  // Only the spelling chunk_entry writes: no sign, no leading zeros.
  if (!generation || !index || chunk_entry(*generation, *index) != account) return std::nullopt;
  return ChunkEntry{*generation, *index};
}

// A header of 4:2 names vault.4.0 and vault.4.1, but neither vault.4.2 nor vault.3.0.
bool header_names(VaultHeader header, ChunkEntry chunk) {
  return chunk.generation == header.generation && chunk.index < header.count;
}

// The views point into text, which must outlive them.
std::vector<std::string_view> split_chunks(std::string_view text) {
  std::vector<std::string_view> chunks;
  std::size_t start = 0;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    // The cut waits for the first byte of the next character, so no character is divided and no
    // empty chunk follows an exact fit: 600 characters give one chunk, 1300 give 600, 600 and 100.
    if (characters == kChunkLength) {
      chunks.push_back(text.substr(start, i - start));
      start = i;
      characters = 0;
    }
    ++characters;
  }
  if (start < text.size()) chunks.push_back(text.substr(start));
  return chunks;
}

std::optional<std::string> write_secrets_json(const SecretMap& secrets) {
  // Starting from an object makes an empty map come out as {} and not as null.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, value] : secrets) object[name] = value;
  try {
    // Compact, members in the map's byte order, only the escapes JSON requires.
    return object.dump();
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;  // not UTF-8
  }
}

std::variant<SecretMap, JsonReadError> read_secrets_json(std::string_view text) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return JsonReadError{describe(error)};
  }
  if (!document.is_object()) {
    return JsonReadError{std::string{"expected an object, found "} + document.type_name()};
  }
  SecretMap secrets;
  for (auto& [name, value] : document.items()) {
    if (!value.is_string()) {
      return JsonReadError{"the member \"" + name + "\" is " + value.type_name() +
                           ", expected a string"};
    }
    secrets.emplace(name, value.get<std::string>());
  }
  return secrets;
}

}  // namespace quillmoor::vault
