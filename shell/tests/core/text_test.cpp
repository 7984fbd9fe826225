// The pure pieces under the agent handshake: line splitting, the port rule, decoding, the token.
#include "framework/text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "framework/random.hpp"
#include "lib/sidecar.hpp"
#include "platform/linux/posix.process.hpp"

namespace {

namespace fw = quillmoor::framework;
using quillmoor::platform::posix::LineSplitter;

std::vector<std::string> split_all(std::initializer_list<std::string_view> chunks) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (auto chunk : chunks)
    for (auto& line : splitter.feed(chunk)) lines.push_back(line);
  if (auto rest = splitter.finish()) lines.push_back(*rest);
  return lines;
}

TEST(LineSplitter, EndsLinesAtLineFeedOrAtCarriageReturnWhenNoLineFeedIsBuffered) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(split_all({"a\nb\n"}), (Lines{"a\n", "b\n"}));
  EXPECT_EQ(split_all({"PORT=1\r\n"}), (Lines{"PORT=1\r\n"}));
  EXPECT_EQ(split_all({"a\rb\r"}), (Lines{"a\r", "b\r"}));
  // A line feed anywhere in the buffer wins over an earlier carriage return.
  EXPECT_EQ(split_all({"a\rb\n"}), (Lines{"a\rb\n"}));
  // A carriage return read alone ends the line before its line feed arrives.
  EXPECT_EQ(split_all({"a\r", "\nb"}), (Lines{"a\r", "\n", "b"}));
  EXPECT_EQ(split_all({"par", "tial"}), (Lines{"partial"}));
  EXPECT_EQ(split_all({""}), (Lines{}));
}

TEST(LineSplitter, CutsALineLongerThan64KiB) {
  std::string endless(LineSplitter::kMaxLine * 2 + 10, 'x');
  LineSplitter splitter;
  auto lines = splitter.feed(endless);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), LineSplitter::kMaxLine);
  EXPECT_EQ(splitter.finish()->size(), 10u);
  // A line that just fits keeps its terminator.
  auto fitting = std::string(LineSplitter::kMaxLine - 1, 'y') + "\n";
  EXPECT_EQ(split_all({fitting}), std::vector<std::string>{fitting});
}

TEST(PortRule, AcceptsExactlyAnUnsigned16BitDecimal) {
  struct Case {
    std::string_view rest;
    std::optional<std::uint16_t> port;
  };
  for (auto [rest, port] :
       {Case{"5173", 5173}, Case{"+80", 80}, Case{"0080", 80}, Case{"0", 0}, Case{"65535", 65535},
        Case{"65536", std::nullopt}, Case{"-1", std::nullopt}, Case{" 1", std::nullopt},
        Case{"1a", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
        Case{"-", std::nullopt}, Case{"++1", std::nullopt}, Case{"1 ", std::nullopt},
        Case{"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(app_lib::parse_port(rest), port) << "rest: '" << rest << "'";
  }
}

TEST(OutputText, DecodesLossilyAndTrimsUnicodeWhiteSpace) {
  EXPECT_EQ(fw::decode_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(fw::decode_lossy("a\xFF"
                             "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(fw::decode_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one U+FFFD
  EXPECT_EQ(fw::decode_lossy("\xED\xA0\x80"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(fw::trim(" \t PORT=1 \r\n"), "PORT=1");
  EXPECT_EQ(fw::trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(fw::trim_end("  kept at start \r\n"), "  kept at start");
  EXPECT_EQ(fw::trim("\r\n"), "");
}

TEST(Token, Is64LowercaseHexDigitsAndNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto drawn = app_lib::make_token();
    ASSERT_TRUE(drawn) << drawn.error();
    const std::string token = drawn.value();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 8u);
}

// A generator that fails is an error, never a token of zeros and never a loop without end; an
// interrupted call is asked again and short reads are filled up.
TEST(Token, TheGeneratorsFailureIsAnErrorAndInterruptionsAreRetried) {
  struct Step {
    long answer;
    int error;
  };
  struct Case {
    std::vector<Step> steps;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{{-1, ENOSYS}}, false},
      {{{-1, EPERM}}, false},
      {{{0, 0}}, false},
      {{{-1, EINTR}, {-1, EINTR}, {32, 0}}, true},
      {{{10, 0}, {-1, EINTR}, {22, 0}}, true},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    std::size_t call = 0;
    std::vector<unsigned char> buffer(32, 0xAB);
    auto filled = fw::fill_with_getrandom(buffer, [&](void*, std::size_t, unsigned) -> long {
      if (call >= cases[index].steps.size()) return -1;  // asked once too often
      const auto step = cases[index].steps[call++];
      errno = step.error;
      return step.answer;
    });
    EXPECT_EQ(static_cast<bool>(filled), cases[index].ok) << index;
    EXPECT_EQ(call, cases[index].steps.size()) << index;
    if (!filled) {
      EXPECT_EQ(filled.error().rfind("the system's random generator failed: ", 0), 0u) << index;
    }
  }
}

TEST(SidecarInfo, SerialisesCompactlyPortThenToken) {
  EXPECT_EQ((app_lib::SidecarInfo{8080, "ab"}.to_json()), R"({"port":8080,"token":"ab"})");
  EXPECT_EQ((app_lib::SidecarInfo{0, "ab"}.to_json()), R"({"port":0,"token":"ab"})");
}

}  // namespace
