#include "vault/keychain_store.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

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
  std::vector<std::string> accounts;
  std::vector<EntryWrite> writes;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    accounts.push_back(chunk_entry(generation, index));
  }
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    writes.push_back({accounts[index], chunks[index]});
  }
  // Every chunk is stored before the header names it.
  if (auto written = credentials_->write_all(writes); !written) return written;
  // The commit point: from here on the new generation is the stored vault.
  const VaultHeader current{generation, chunks.size()};
  if (auto written = write_entry(kHeaderEntry, format_header(current)); !written) return written;
  remove_unnamed_chunks(current, previous);
  return Status::done();
}

// The previous generation's chunks by name, and every other chunk entry a search of the service
// finds that the header does not name: what interrupted saves left behind would otherwise stay for
// good and slow every later call. A failure leaves entries that are never read.
void KeychainStore::remove_unnamed_chunks(VaultHeader current, const VaultHeader* previous) {
  std::vector<std::string> unnamed;
  std::set<std::string, std::less<>> seen;
  const auto add = [&](std::string account) {
    if (seen.insert(account).second) unnamed.push_back(std::move(account));
  };
  if (previous) {
    for (std::uint64_t index = 0; index < previous->count; ++index) {
      add(chunk_entry(previous->generation, index));
    }
  }
  auto listed = credentials_->list();
  if (auto* accounts = std::get_if<std::vector<std::string>>(&listed)) {
    for (auto& account : *accounts) {
      if (auto chunk = parse_chunk_entry(account); chunk && !header_names(current, *chunk)) {
        add(std::move(account));
      }
    }
  }
  if (!unnamed.empty()) (void)credentials_->erase_all(unnamed);
}

}  // namespace quillmoor::vault
