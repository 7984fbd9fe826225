// A download never replaces a file: it takes the first free numbered name, exclusively.
#include "framework/download_name.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace fw = quillmoor::framework;

// Number 0 stands for the first attempt and leaves the name as it is.
struct NumberedCase {
  std::string name;
  unsigned n;
  std::string expected;
};

TEST(DownloadName, NumbersBeforeTheLastExtension) {
  // Only the last dot splits the name, so "scene.take.usda" keeps "scene.take" together. A leading
  // dot starts no extension, and a number already in the name is not counted on: "capture (1).jpg"
  // becomes "capture (1) (1).jpg".
  const std::vector<NumberedCase> cases = {
      {"intro.mp4", 0, "intro.mp4"},
      {"intro.mp4", 1, "intro (1).mp4"},
      {"intro.mp4", 2, "intro (2).mp4"},
      {"intro.mp4", 12, "intro (12).mp4"},
      {"scene.take.usda", 1, "scene.take (1).usda"},
      {"README", 3, "README (3)"},
      {".profile", 1, ".profile (1)"},
      {"capture (1).jpg", 1, "capture (1) (1).jpg"},
      {"trailing.", 1, "trailing (1)."},
  };
  for (const auto& [name, n, expected] : cases)
    EXPECT_EQ(fw::numbered_download_name(name, n), expected) << name << " #" << n;
}

TEST(DownloadName, KeepsOnlyAPlainFileName) {
  // Both kinds of slash separate folders, and only the last part is kept. Control characters are
  // dropped, outer spaces are trimmed while inner ones stay, and "download" stands in when no
  // usable name is left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"intro.mp4", "intro.mp4"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},
      {"folder/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"  spaced name.jpg  ", "spaced name.jpg"},
      {std::string("new\nline\t.txt"), "newline.txt"},
      {"café ☕.png", "café ☕.png"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(fw::plain_download_name(suggested), expected) << suggested;
}

class Reserve : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/download-name-XXXXXX";
    // A failed assertion in SetUp keeps the test body from running with an empty folder_.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file that cannot be opened reads as empty text, so comparing it with expected content fails.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder_;
};

TEST_F(Reserve, TakesTheNextFreeNameAndLeavesExistingFilesAlone) {
  std::ofstream(folder_ / "intro.mp4") << "first film";
  std::ofstream(folder_ / "intro (2).mp4") << "third film";

  auto second = fw::reserve_download(folder_, "intro.mp4");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, folder_ / "intro (1).mp4");
  // The first call left a file at number 1 and number 2 existed before, so the same request now
  // passes over 0, 1 and 2 and gets 3.
  auto fourth = fw::reserve_download(folder_, "intro.mp4");
  ASSERT_TRUE(fourth) << fourth.error();
  EXPECT_EQ(*fourth, folder_ / "intro (3).mp4");

  EXPECT_EQ(read(folder_ / "intro.mp4"), "first film");
  EXPECT_EQ(read(folder_ / "intro (2).mp4"), "third film");
  // The reservation is a real, empty file; that is what holds the name until the download is
  // written.
  EXPECT_EQ(fs::file_size(*second), 0u);
}

TEST_F(Reserve, ADanglingLinkCountsAsTaken) {
  // The target does not exist, so a check that follows links would call the name free, and writing
  // through it would create "elsewhere".
  fs::create_symlink(folder_ / "elsewhere", folder_ / "picture.png");
  auto reserved = fw::reserve_download(folder_, "picture.png");
  ASSERT_TRUE(reserved) << reserved.error();
  EXPECT_EQ(*reserved, folder_ / "picture (1).png");
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
}

TEST_F(Reserve, StaysInTheFolderWhateverThePageSuggests) {
  // "Downloads" does not exist yet, so the reservation has to create the folder too.
  auto reserved = fw::reserve_download(folder_ / "Downloads", "../../escape.txt");
  ASSERT_TRUE(reserved) << reserved.error();
  EXPECT_EQ(*reserved, folder_ / "Downloads" / "escape.txt");
  EXPECT_FALSE(fs::exists(folder_ / "escape.txt"));
}

TEST_F(Reserve, DownloadsAtTheSameTimeNeverShareAName) {
  constexpr int kDownloads = 16;
  // Sized before the threads start; each one writes only its own element, so no lock is needed.
  std::vector<fs::path> taken(kDownloads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDownloads; ++i)
    threads.emplace_back([&, i] {
      auto reserved = fw::reserve_download(folder_, "same.jpg");
      if (reserved) taken[i] = *reserved;
    });
  for (auto& thread : threads) thread.join();
  std::set<fs::path> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kDownloads));
  // A failed reservation leaves an empty path. One failure would still give 16 distinct entries,
  // 15 names and the empty path, so the count alone would miss it.
  EXPECT_EQ(distinct.count(fs::path()), 0u);
}

TEST_F(Reserve, AFolderThatCannotBeMadeIsAnError) {
  // A regular file in the middle of the path makes creating the folder fail, even for root.
  std::ofstream(folder_ / "file") << "x";
  auto reserved = fw::reserve_download(folder_ / "file" / "Downloads", "a.txt");
  ASSERT_FALSE(reserved);
  EXPECT_NE(reserved.error().find("downloads folder"), std::string::npos) << reserved.error();
}

}  // namespace
