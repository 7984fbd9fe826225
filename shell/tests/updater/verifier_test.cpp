// The minisign verifier on signatures made by the minisign tool.
#include <gtest/gtest.h>
#include <sodium.h>

#include <sstream>

#include "framework/minisign.hpp"
#include "support.hpp"

namespace {
namespace fw = quillmoor::framework;
using namespace updater_test;

// The signature file's lines, to spoil one.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  // getline drops each newline and adds no empty entry after a final one, so a signature file of
  // four lines gives four entries.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += part + "\n";
  return out;
}
// Flips one bit of the decoded bytes of a Base64 line.
std::string flip_base64(const std::string& line, std::size_t byte) {
  // Four Base64 characters carry at most three bytes, so a buffer of the line's own size has room
  // enough; length then cuts off the rest.
  std::string decoded(line.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), line.data(),
                    line.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  decoded.resize(length);
  // The index must lie within the decoded length. Only the lowest bit changes, so the line stays
  // valid Base64 of the same size.
  decoded[byte] ^= 1;
  return base64(decoded);
}

class Verifier : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = make_key(folder_.path(), "release");
    message_ = "an update archive\n" + std::string(100000, 'x');
    write_file(folder_.path() / "update.tar.gz", message_);
    auto parsed = fw::read_minisign_public_key(key_.public_base64);
    ASSERT_TRUE(parsed) << parsed.error();
    public_key_ = parsed.value();
  }
  TempFolder folder_;
  SigningKey key_;
  std::string message_;
  fw::MinisignPublicKey public_key_;
};

TEST_F(Verifier, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    const auto signature = sign(key_, folder_.path() / "update.tar.gz", legacy);
    // The algorithm's two bytes lead the decoded line: "Ed" (legacy) encodes to text starting with
    // RW, "ED" (prehashed) to RU. This proves that sign made the kind asked for.
    EXPECT_EQ(lines(signature)[1].substr(0, 2), legacy ? "RW" : "RU");
    auto verified = fw::verify_minisign(public_key_, signature, bytes_of(message_));
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(Verifier, ReadsTheKeyAsFileTextOrKeyLineToo) {
  const auto file = read_file(key_.public_file);
  // With the bare Base64 read in SetUp, the whole file and its second line make three accepted
  // forms, which must give the same key and id.
  for (const auto& form : {file, lines(file)[1]}) {
    auto parsed = fw::read_minisign_public_key(form);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->key, public_key_.key);
    EXPECT_EQ(parsed->key_id, public_key_.key_id);
  }
  EXPECT_FALSE(fw::read_minisign_public_key("not a key"));
}

TEST_F(Verifier, RefusesEveryBadSignature) {
  for (bool legacy : {false, true}) {
    const auto good = sign(key_, folder_.path() / "update.tar.gz", legacy);
    const auto parts = lines(good);
    ASSERT_EQ(parts.size(), 4u);
    auto other_key = make_key(folder_.path(), "other");
    // This signature is well formed and covers the same file, so only the key behind it is wrong.
    const auto foreign = sign(other_key, folder_.path() / "update.tar.gz", legacy);

    std::string flipped_file = message_;
    flipped_file[5] ^= 1;
    auto with = [&](std::size_t index, std::string line) {
      auto copy = parts;
      copy[index] = std::move(line);
      return joined(copy);
    };
    // Once decoded, parts[1] holds the algorithm in bytes 0 and 1, the key id in bytes 2 to 9 and
    // the signature from byte 10, so flips at 1, 3 and 20 hit one field each. At byte 1, 'd'
    // becomes 'e' and 'D' becomes 'E', and neither names an algorithm.
    const struct {
      const char* name;
      std::string signature;
      std::string message;
    } cases[] = {
        {"a flipped byte in the file", good, flipped_file},
        {"a flipped byte in the signature", with(1, flip_base64(parts[1], 20)), message_},
        {"a flipped key id", with(1, flip_base64(parts[1], 3)), message_},
        {"another algorithm", with(1, flip_base64(parts[1], 1)), message_},
        {"a changed trusted comment", with(2, parts[2] + "x"), message_},
        {"a flipped byte in the global signature", with(3, flip_base64(parts[3], 7)), message_},
        {"another key", foreign, message_},
        {"bad Base64", with(1, parts[1].substr(0, 10) + "!" + parts[1].substr(11)), message_},
        {"a missing line", joined({parts[0], parts[1], parts[2]}), message_},
        {"no trusted comment", with(2, "comment: " + parts[2]), message_},
        {"empty", "", message_},
    };
    for (const auto& each : cases) {
      auto verified = fw::verify_minisign(public_key_, each.signature, bytes_of(each.message));
      ASSERT_FALSE(verified) << each.name << (legacy ? " (legacy)" : "");
      // The message is the same for every case, so it doesn't tell which check failed.
      EXPECT_EQ(verified.error(), "the update's signature does not match this app's signing key")
          << each.name;
    }
  }
}

}  // namespace
