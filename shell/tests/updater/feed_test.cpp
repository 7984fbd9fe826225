// The release feed: which answers count as an update, which are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/update_feed.hpp"

namespace {
namespace fw = quillmoor::framework;

// Gives a feed that is complete and acceptable for any well-formed version, so a case that breaks
// one field shows that this field alone caused the refusal.
nlohmann::json feed(const std::string& version) {
  return {{"version", version},
          {"notes", "Faster."},
          {"pub_date", "2026-12-01T00:00:00Z"},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://downloads.example/q.tar.gz"},
              {"signature", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}}}}}};
}

TEST(UpdateFeed, TableOfFeeds) {
  auto without_platform = feed("0.21.5");
  without_platform["platforms"].erase("linux-x86_64");
  // The same valid entry is filed under another platform, so the feed still offers a download but
  // has none for the target asked for.
  without_platform["platforms"]["windows-x86_64"] = feed("0.21.5")["platforms"]["linux-x86_64"];
  auto over_http = feed("0.21.5");
  over_http["platforms"]["linux-x86_64"]["url"] = "http://downloads.example/q.tar.gz";
  auto bad_signature = feed("0.21.5");
  bad_signature["platforms"]["linux-x86_64"]["signature"] = "@@@";
  auto oversized = feed("0.21.5");
  // The notes alone use up the whole limit, so the rest of the JSON pushes the body past it while
  // every field stays well formed.
  oversized["notes"] = std::string(fw::kFeedLimit, 'n');

  // Update is a success holding a release, Nothing is a success holding an empty optional, and
  // Refused is an error.
  enum Outcome { Update, Nothing, Refused };
  const struct {
    const char* name;
    std::string body;
    Outcome outcome;
  } cases[] = {
      {"newer patch", feed("0.21.5").dump(), Update},
      {"newer minor", feed("0.22.0").dump(), Update},
      {"newer major", feed("1.0.0").dump(), Update},
      {"equal", feed("0.21.4").dump(), Nothing},
      {"older", feed("0.21.3").dump(), Nothing},
      {"older minor, higher patch", feed("0.20.9").dump(), Nothing},
      {"pre-release of the running version", feed("0.21.4-rc.1").dump(), Nothing},
      {"pre-release of the next", feed("0.21.5-rc.1").dump(), Update},
      {"equal with build metadata", feed("0.21.4+build.7").dump(), Nothing},
      {"two parts", feed("0.22").dump(), Refused},
      {"leading zero", feed("0.021.5").dump(), Refused},
      {"letters", feed("latest").dump(), Refused},
      {"empty version", feed("").dump(), Refused},
      {"no version", nlohmann::json{{"platforms", nlohmann::json::object()}}.dump(), Refused},
      {"no platform", without_platform.dump(), Refused},
      {"http download", over_http.dump(), Refused},
      {"signature not Base64", bad_signature.dump(), Refused},
      {"oversized", oversized.dump(), Refused},
      {"not JSON", "<html>", Refused},
      {"an array", "[]", Refused},
  };
  for (const auto& each : cases) {
    // Every row is judged against a running version of 0.21.4. So 0.20.9 gives Nothing: the minor
    // part, 20 against 21, decides before patch 9 is compared with 4.
    auto read = fw::read_update_feed(each.body, "0.21.4", "linux-x86_64");
    switch (each.outcome) {
      case Update:
        // The assertion has to come before value(), which is only meaningful on success. The error
        // text is streamed only when the assertion fails.
        ASSERT_TRUE(read) << each.name << ": " << read.error();
        EXPECT_TRUE(read.value().has_value()) << each.name;
        break;
      case Nothing:
        ASSERT_TRUE(read) << each.name << ": " << read.error();
        EXPECT_FALSE(read.value().has_value()) << each.name;
        break;
      case Refused:
        EXPECT_FALSE(read) << each.name;
        break;
    }
  }
}

TEST(UpdateFeed, ReadsTheRelease) {
  auto read = fw::read_update_feed(feed("0.21.5").dump(), "0.21.4", "linux-x86_64");
  // Two layers are checked before the double dereference below: the read succeeded, and it found a
  // newer release.
  ASSERT_TRUE(read && read.value());
  const auto& release = *read.value();
  EXPECT_EQ(release.version, "0.21.5");
  EXPECT_EQ(release.notes, "Faster.");
  EXPECT_EQ(release.date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(release.url, "https://downloads.example/q.tar.gz");
  // The signature comes back decoded from Base64, while the other fields come back exactly as the
  // feed spelled them.
  EXPECT_EQ(release.signature, "untrusted comment: x\n");
}

TEST(UpdateFeed, PreReleasesOrderAsSemanticVersions) {
  // Each entry is lower than the next. Number parts compare as numbers (beta.2 before beta.11), a
  // number sorts before a word (alpha.1 before alpha.beta), and a release sorts after its own
  // pre-releases.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1"};
  // Nine entries give eight neighbouring pairs, each compared both ways round so that the sign of
  // the result is checked too.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_EQ(fw::compare_versions(ordered[i], ordered[i + 1]), -1) << ordered[i];
    EXPECT_EQ(fw::compare_versions(ordered[i + 1], ordered[i]), 1) << ordered[i];
  }
}

}  // namespace
