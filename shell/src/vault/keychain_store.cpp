#include "vault/keychain_store.hpp"

#include <utility>

namespace quillmoor::vault {
namespace {

constexpr std::string_view kUnreadable = "the stored item is not readable";
constexpr std::string_view kChunkMissing = "a part of the stored item is missing";

}  // namespace

KeychainStore::KeychainStore(std::shared_ptr<CredentialStore> credentials)
    : credentials_{std::move(credentials)} {}

EntryRead KeychainStore::read_entry(std::string_view user) { return credentials_->read(user); }

Status KeychainStore::write_entry(std::string_view user, std::string_view text) {
  return credentials_->write(user, text);
}

HeaderRead KeychainStore::read_header() {
  auto entry = read_entry(kHeaderEntry);
  if (auto* error = std::get_if<EntryError>(&entry)) return StoreError{std::move(error->message)};
  if (std::holds_alternative<EntryMissing>(entry)) return NoHeader{};
  const auto& text = std::get<std::string>(entry);
  if (is_single_entry_form(text)) return NoHeader{};
  if (auto header = parse_header(text)) return *header;
  return StoreError{std::string{kUnreadable}};
}

LoadResult KeychainStore::load() {
  auto entry = read_entry(kHeaderEntry);
  if (auto* error = std::get_if<EntryError>(&entry)) return StoreError{std::move(error->message)};
  if (auto* text = std::get_if<std::string>(&entry); text && is_single_entry_form(*text)) {
    return std::move(*text);
  }

  auto header = read_header();
  if (auto* error = std::get_if<StoreError>(&header)) return std::move(*error);
  if (std::holds_alternative<NoHeader>(header)) return NoVault{};

  const auto [generation, count] = std::get<VaultHeader>(header);
  std::string json;
  for (std::uint64_t index = 0; index < count; ++index) {
    auto chunk = read_entry(chunk_entry(generation, index));
    if (auto* error = std::get_if<EntryError>(&chunk)) return StoreError{std::move(error->message)};
    if (std::holds_alternative<EntryMissing>(chunk)) return StoreError{std::string{kChunkMissing}};
    json += std::get<std::string>(chunk);
  }
  return json;
}

Status KeychainStore::save(std::string_view json) {
  auto header = read_header();
  if (auto* error = std::get_if<StoreError>(&header)) return Status::failure(error->message);
  const auto* previous = std::get_if<VaultHeader>(&header);
  // Unsigned arithmetic: after the largest generation comes generation 0 again.
  const std::uint64_t generation = previous ? previous->generation + 1 : 0;

  const auto chunks = split_chunks(json);
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    if (auto written = write_entry(chunk_entry(generation, index), chunks[index]); !written) {
      return written;
    }
  }
  // The commit point: from here on the new generation is the stored vault.
  if (auto written = write_entry(kHeaderEntry, format_header({generation, chunks.size()}));
      !written) {
    return written;
  }
  if (previous) {
    for (std::uint64_t index = 0; index < previous->count; ++index) {
      // Left-over chunks of an old generation are never read again.
      (void)credentials_->erase(chunk_entry(previous->generation, index));
    }
  }
  return Status::done();
}

}  // namespace quillmoor::vault
