/*
 * Pins down the text form in which the vault is stored: the header, the chunks and the JSON of the
 * secrets. On the way out, write_secrets_json turns the map into text, split_chunks cuts it,
 * chunk_entry names a piece and format_header records generation and count; parse_header and
 * read_secrets_json serve the way back. Unusable input comes back as nullopt or a JsonReadError,
 * which the tests check. They share no state, so their order doesn't matter.
 */
#include "vault/format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::vault {
namespace {

constexpr std::uint64_t kMax64 = 18446744073709551615ULL;

TEST(VaultHeaderTest, ReadsOnlyTwoUnsignedDecimalsJoinedByOneColon) {
  struct Case {
    std::string text;
    std::optional<VaultHeader> expected;
  };
  // One leading plus and leading zeros are read, while a minus sign, white space, hex or a third
  // number makes the header unreadable. The generation may be 18446744073709551615, the largest
  // 64-bit value; one more is refused rather than wrapped to 0.
  const Case cases[] = {
      {"4:3", VaultHeader{4, 3}},
      {"+3:+2", VaultHeader{3, 2}},
      {"0:1", VaultHeader{0, 1}},
      {"5:0", VaultHeader{5, 0}},
      {"18446744073709551615:1", VaultHeader{kMax64, 1}},
      {"007:01", VaultHeader{7, 1}},
      {"x:1", std::nullopt},
      {"1:", std::nullopt},
      {":1", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"-1:2", std::nullopt},
      {"1:-2", std::nullopt},
      {"1:2:3", std::nullopt},
      {"1:2 ", std::nullopt},
      {" 1:2", std::nullopt},
      {"+:2", std::nullopt},
      {"++1:2", std::nullopt},
      {"1:+-2", std::nullopt},
      {"0x1:2", std::nullopt},
      {"18446744073709551616:1", std::nullopt},
      {"1:2\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_header(text), expected) << '"' << text << '"';
  }
}

TEST(VaultHeaderTest, CountsBeyondWhatOneMebibyteCanTakeAreUnreadable) {
  EXPECT_EQ(parse_header("1:" + std::to_string(kMaxChunkCount)), (VaultHeader{1, kMaxChunkCount}));
  EXPECT_EQ(parse_header("1:" + std::to_string(kMaxChunkCount + 1)), std::nullopt);
  // This count fits 64 bits and is still refused, so the limit holds apart from the number's
  // range. The generation has no such limit.
  EXPECT_EQ(parse_header("1:18446744073709551615"), std::nullopt);
}

TEST(VaultHeaderTest, WritesGenerationColonCount) {
  EXPECT_EQ(format_header({4, 3}), "4:3");
  EXPECT_EQ(format_header({kMax64, 1}), "18446744073709551615:1");
  EXPECT_EQ(chunk_entry(4, 2), "vault.4.2");
}

TEST(VaultChunksTest, CutsEverySixHundredCodePoints) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> chunk_lengths;
  };
  const Case cases[] = {
      {2, {2}}, {600, {600}}, {601, {600, 1}}, {1250, {600, 600, 50}}, {1200, {600, 600}}};
  for (const auto& [length, chunk_lengths] : cases) {
    const std::string text(length, 'a');
    const auto chunks = split_chunks(text);
    ASSERT_EQ(chunks.size(), chunk_lengths.size()) << length;
    for (std::size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].size(), chunk_lengths[i]);
  }
  EXPECT_TRUE(split_chunks("").empty());
}

TEST(VaultChunksTest, CountsCharactersOutsideTheBasicPlaneAsOne) {
  const std::string emoji = "\xF0\x9F\x94\x91";  // U+1F511, four bytes, two UTF-16 units
  std::string text = "{";
  for (int i = 0; i < 600; ++i) text += emoji;  // characters 2..601
  text += "}";
  const auto chunks = split_chunks(text);
  // The text has 602 code points. The brace takes the first place, so chunk 0 holds it and 599
  // emoji, 2,397 bytes in all, and the last emoji goes with the closing brace. A cut by bytes or
  // UTF-16 units would fall elsewhere.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(
      chunks[0], "{" + [&] {
        std::string run;
        for (int i = 0; i < 599; ++i) run += emoji;
        return run;
      }());
  EXPECT_EQ(chunks[1], emoji + "}");
  EXPECT_EQ(std::string{chunks[0]} + std::string{chunks[1]}, text);
}

TEST(VaultJsonTest, WritesCompactlyInByteOrderEscapingOnlyWhatJsonRequires) {
  SecretMap secrets{{"b", "2"}, {"a", "1"}, {"\xC3\xA9", "x"}, {"Z", "y"}};
  // Byte order puts Z (0x5A) before a (0x61), and the accented letter last, as its first byte is
  // 0xC3.
  EXPECT_EQ(write_secrets_json(secrets),
            "{\"Z\":\"y\",\"a\":\"1\",\"b\":\"2\",\"\xC3\xA9\":\"x\"}");
  EXPECT_EQ(write_secrets_json({}), "{}");

  // The NUL is added apart because a string built from a literal stops at the first one.
  const std::string value = std::string{"q\"b\\s/\x01\x1f\t\n\r\b\f\x7f \xE2\x82\xAC"} + '\0';
  EXPECT_EQ(write_secrets_json({{"k", value}}),
            "{\"k\":\"q\\\"b\\\\s/\\u0001\\u001f\\t\\n\\r\\b\\f\x7f \xE2\x82\xAC\\u0000\"}");
}

TEST(VaultJsonTest, ReadsBackWhatItWrites) {
  // The length 14 keeps the NUL and the three letters after it, which a plain literal would lose.
  // An empty name is allowed too.
  SecretMap secrets{{"", "empty name"},
                    {"account.1.key", std::string{"line\nbreak\0nul", 14}},
                    {"emoji", "\xF0\x9F\x94\x91"}};
  auto read = read_secrets_json(write_secrets_json(secrets).value());
  ASSERT_TRUE(std::holds_alternative<SecretMap>(read));
  EXPECT_EQ(std::get<SecretMap>(read), secrets);
}

TEST(VaultJsonTest, AcceptsOnlyAnObjectOfStringsFollowedByWhiteSpace) {
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"{\"a\":\"1\"}", true},
      {"{\"a\":\"1\"}\n", true},
      {"{\"a\":\"1\"} \t\r\n", true},
      {"{}", true},
      {"{\"a\":\"1\"}x", false},
      {"{\"a\":\"1\"}\v", false},
      {"{\"a\":\"1\"}{}", false},
      {"{\"a\":1}", false},
      {"{\"a\":null}", false},
      {"{\"a\":[\"1\"]}", false},
      {"[\"a\"]", false},
      {"\"a\"", false},
      {"", false},
      {"{\"a\":\"1\"", false},
  };
  // Just the four JSON white space characters may follow the object, so the vertical tab fails.
  for (const auto& [text, readable] : cases) {
    auto read = read_secrets_json(text);
    EXPECT_EQ(std::holds_alternative<SecretMap>(read), readable) << '"' << text << '"';
    if (auto* error = std::get_if<JsonReadError>(&read)) {
      EXPECT_FALSE(error->message.empty());
    }
  }
}

TEST(VaultJsonTest, ErrorMessagesNeverQuoteStoredText) {
  const std::string secret = "sk-live-0123456789";
  const std::string texts[] = {
      "{\"a\":\"" + secret + "\n\"}",   // raw control character inside a value
      "{\"a\":\"1\"}" + secret,         // trailing garbage
      "{\"a\":" + secret + "}",         // not a string
      "{\"a\":\"\\u" + secret + "\"}",  // broken escape
  };
  for (const auto& text : texts) {
    auto read = read_secrets_json(text);
    ASSERT_TRUE(std::holds_alternative<JsonReadError>(read)) << text;
    // Searching for the secret's first letters also catches a message that quotes only part of it.
    EXPECT_EQ(std::get<JsonReadError>(read).message.find("sk-live"), std::string::npos)
        << std::get<JsonReadError>(read).message;
  }
}

TEST(VaultJsonTest, RefusesNamesAndValuesThatAreNotUtf8) {
  EXPECT_TRUE(
      write_secrets_json({{"k", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91 \xF4\x8F\xBF\xBF"}}));
  // These are a lone continuation byte, cut-off sequences, overlong forms, a surrogate (U+D800)
  // and a five-byte form. F4 90 80 80 would be U+110000, one past the F4 8F BF BF accepted above.
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xE2\x82"}) {
    EXPECT_EQ(write_secrets_json({{"k", bad}}), std::nullopt) << bad;
    EXPECT_EQ(write_secrets_json({{bad, "v"}}), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quillmoor::vault
