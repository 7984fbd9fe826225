/*
 * Parses minisign public keys and checks signature files with libsodium. Both paths cut the text
 * into lines, decode the Base64 ones and split the bytes at fixed offsets: a two-byte algorithm,
 * an eight-byte key id, then the key or signature. A key must be read first, since verification
 * compares its id with the one in the signature before any cryptographic check.
 */
#include "framework/minisign.hpp"

#include <sodium.h>

#include <optional>
#include <vector>

namespace quillmoor::framework {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || text.front() == ' '))
    text.remove_prefix(1);
  return text;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  text = trim(text);
  // Three bytes for each four characters, plus three for a remainder: 56 characters get 45 bytes
  // of room, and a key line fills 42 of them.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The file's lines without their line ends; a missing final newline is fine.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool ready() {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure. The outcome is kept for the process.
  static const bool initialised = sodium_init() >= 0;
  return initialised;
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view text) {
  text = trim(text);
  std::string file(text);
  if (!text.starts_with(kUntrusted)) {
    // Base64 of the whole file, unless it is already the key line.
    if (auto decoded = base64(text); decoded && decoded->size() != 42)
      file.assign(decoded->begin(), decoded->end());
  }
  std::string_view key_line = file;
  if (key_line.starts_with(kUntrusted)) {
    auto lines = lines_of(key_line);
    if (lines.size() < 2) return make_error("the updater's public key has no key line");
    key_line = lines[1];
  }
  auto bytes = base64(key_line);
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return make_error("the updater's public key is not a minisign key");
  MinisignPublicKey key;
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
  std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                             std::span<const std::uint8_t> message) {
  if (!ready()) return make_error("the signature library could not start");
  const auto refused = make_error(kSignatureMismatch);
  auto lines = lines_of(signature_file);
  // Also guards the indexing and the substr() below. Lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return refused;
  auto signature = base64(lines[1]);
  auto global = base64(lines[3]);
  // 74 is 2 algorithm bytes, 8 id bytes and a 64-byte signature. These lengths must be settled
  // before the pointers below are formed.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return refused;
  const std::uint8_t* algorithm = signature->data();
  const std::uint8_t* key_id = algorithm + 2;
  const std::uint8_t* signed_bytes = key_id + 8;
  if (!std::equal(key.key_id.begin(), key.key_id.end(), key_id)) return refused;

  // Stays false for any other algorithm, which is then refused.
  bool checked = false;
  if (algorithm[0] == 'E' && algorithm[1] == 'd') {
    checked = crypto_sign_verify_detached(signed_bytes, message.data(), message.size(),
                                          key.key.data()) == 0;
  } else if (algorithm[0] == 'E' && algorithm[1] == 'D') {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signed_bytes, digest.data(), digest.size(),
                                          key.key.data()) == 0;
  }
  if (!checked) return refused;

  // The trusted comment is bound to the signature by the global signature.
  const auto comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix and line end. Trimming the comment's spaces would change the signed bytes.
  std::vector<std::uint8_t> bound(signed_bytes, signed_bytes + 64);
  bound.insert(bound.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), bound.data(), bound.size(), key.key.data()) != 0)
    return refused;
  return success();
}

}  // namespace quillmoor::framework
