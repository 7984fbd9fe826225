#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace quillmoor::framework {

// A minisign public key: its 8-byte id and its Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The refusal for any signature that does not check, whatever part of it failed.
inline constexpr const char* kSignatureMismatch =
    "the update's signature does not match this app's signing key";

// Reads a public key given as the Base64 of a minisign public-key file, as that file's text, or
// as its key line alone.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view text);

// Checks a minisign signature file (its text) over the message: the algorithm ("Ed", or "ED" for
// a BLAKE2b-512 prehash), the key id, the signature and the global signature over the trusted
// comment must all check.
Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                             std::span<const std::uint8_t> message);

}  // namespace quillmoor::framework
