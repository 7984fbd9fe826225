// The opener on Windows: links reach the program registered for their scheme, and an item's folder
// is opened, through the system's own associations. In the throwaway prefix the recorder stands in
// for those programs, registered for each class while a test runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/windows/win32.opener.hpp"
#include "platform/windows/win32.text.hpp"
#include "support.hpp"

namespace fw = quillmoor::framework;
namespace win32 = quillmoor::platform::win32;
using quillmoor::wine_tests::beside_tests;
using quillmoor::wine_tests::unique_name;

namespace {

// Items of `item_class` (a link scheme, or "folder") open with the recorder while this lives; the
// class's own "open" key is kept aside and put back after.
class RecorderFor {
 public:
  RecorderFor(const std::wstring& item_class, const std::filesystem::path& record)
      : key_(L"Software\\Classes\\" + item_class + L"\\shell\\open"), saved_(key_ + L".saved") {
    HKEY open = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &open) == ERROR_SUCCESS) {
      HKEY saved = nullptr;
      kept_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, saved_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &saved, nullptr) == ERROR_SUCCESS &&
              RegCopyTreeW(open, nullptr, saved) == ERROR_SUCCESS;
      if (saved) RegCloseKey(saved);
      RegCloseKey(open);
      if (kept_) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    }
    const std::wstring command = L"\"" + beside_tests("link_recorder.exe").native() + L"\" \"" +
                                 record.native() + L"\" \"%1\"";
    written_ = RegSetKeyValueW(HKEY_LOCAL_MACHINE, (key_ + L"\\command").c_str(), nullptr, REG_SZ,
                               command.c_str(),
                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
  }
  ~RecorderFor() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    if (!kept_) return;
    HKEY open = nullptr, saved = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &open, nullptr) == ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, saved_.c_str(), 0, KEY_READ, &saved) == ERROR_SUCCESS)
      RegCopyTreeW(saved, nullptr, open);
    if (saved) RegCloseKey(saved);
    if (open) RegCloseKey(open);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, saved_.c_str());
  }
  bool written() const { return written_; }

 private:
  std::wstring key_, saved_;
  bool kept_ = false, written_ = false;
};

std::filesystem::path temporary(const std::string& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::filesystem::path(folder) / unique_name(name);
}

// The record's lines once it has `count` of them (the recorder runs in a process of its own).
std::vector<std::string> recorded(const std::filesystem::path& record, std::size_t count) {
  std::vector<std::string> lines;
  for (int attempt = 0; attempt < 6000; ++attempt) {
    std::ifstream in(record, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    lines.clear();
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    if (lines.size() >= count && text.str().ends_with('\n')) break;
    Sleep(10);
  }
  return lines;
}

}  // namespace

TEST(Opener, HandsALinkToTheProgramOfItsSchemeAsOneArgument) {
  const auto record = temporary("links.txt");
  RecorderFor https(L"https", record), mailto(L"mailto", record);
  ASSERT_TRUE(https.written() && mailto.written());
  auto opener = win32::make_opener({});
  const struct {
    std::string link, received;
  } cases[] = {
      {"https://quillmoor.example/docs?page=2#top", "https://quillmoor.example/docs?page=2#top"},
      // A quotation mark or a blank would end the argument: the link arrives whole, encoded.
      {"https://quillmoor.example/a b\"c\" --new-window",
       "https://quillmoor.example/a%20b%22c%22%20--new-window"},
      {"mailto:team@quillmoor.example?subject=Hello there",
       "mailto:team@quillmoor.example?subject=Hello%20there"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    auto opened = opener->open_url(c.link);
    ASSERT_TRUE(opened) << c.link << ": " << opened.error();
    expected.push_back(c.received);
    EXPECT_EQ(recorded(record, expected.size()), expected);
  }
  auto named = opener->open_url("https://quillmoor.example/", "notepad");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "opening with a named program is not supported");
}

// Wine's shell has no folder view that could select an item (its answer depends on whether its
// desktop has started), so the way without one is shown: the folder that holds the item opens.
TEST(Opener, OpensTheFolderOfAnItemAndNeverRunsAFileInItsPlace) {
  const auto folder = temporary("reveal");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "notes.txt") << "notes";
  const auto record = temporary("folders.txt");
  RecorderFor folders(L"folder", record);
  ASSERT_TRUE(folders.written());

  auto shown = win32::open_folder_of(win32::narrow((folder / "notes.txt").native()));
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(recorded(record, 1), std::vector<std::string>{win32::narrow(folder.native())});

  // Below a file: that file is not opened as the folder.
  const auto inner = win32::narrow((folder / "notes.txt" / "inner").native());
  auto refused = win32::make_opener({})->reveal_item_in_dir(inner);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot show \"" + inner + "\": its folder does not exist");
  std::filesystem::remove_all(folder);
}
