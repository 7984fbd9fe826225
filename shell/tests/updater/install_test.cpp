// The Linux install: the folder check, the unpack with its confinement, and the swap.
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/posix.updater.hpp"
#include "support.hpp"

namespace {
namespace fw = quillmoor::framework;
namespace posix = quillmoor::platform::posix;
using namespace updater_test;

// The version in the text is fixed, so callers must pass 0.21.5 to the folder check for the two to
// match.
std::string refusal(const fs::path& folder) {
  return "Quillmoor cannot update itself here: " + folder.string() +
         " is not a folder of its own that you can write to. Install version 0.21.5 the same "
         "way you installed this copy.";
}

// The layout's entries, for archives written by hand.
std::vector<Entry> layout_entries() {
  // The order matters: the tests below remove or alter the program by its index, 1.
  return {{"resources", AE_IFDIR, 0755, ""},
          {"Quillmoor", AE_IFREG, 0755, read_file("/bin/true")},
          {"quillmoor-agent", AE_IFREG, 0755, "#!/bin/sh\n"},
          {"resources/marker.txt", AE_IFREG, 0644, "new"}};
}

// Each test starts with an "old" install and a snapshot of it, and calls the install functions
// directly, without a host or signatures.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    make_layout(app_, "old");
    before_ = snapshot(app_);
  }
  void expect_unchanged() {
    EXPECT_EQ(snapshot(app_), before_);
    EXPECT_TRUE(hidden_entries(folder_.path()).empty());
  }
  // Declared first because app_ is initialised from its path.
  TempFolder folder_;
  fs::path app_ = folder_.path() / "Quillmoor";
  std::map<std::string, std::string> before_;
};

TEST_F(Install, SwapsInTheNewTreeAndDeletesTheOld) {
  const auto source = folder_.path() / "source";
  make_layout(source, "new");
  fs::create_directories(source / "resources" / "deep");
  // Seen from resources/deep, "../marker.txt" is resources/marker.txt. The link stays inside the
  // tree, so it must be accepted and kept as a link.
  fs::create_symlink("../marker.txt", source / "resources" / "deep" / "link");
  const auto archive = pack(source);
  auto installed = posix::install_archive(bytes_of(archive), app_);
  ASSERT_TRUE(installed) << installed.error();
  // Compares names, modes, contents and link targets, so a lost permission, or a file left over
  // from the old tree, fails here.
  EXPECT_EQ(snapshot(app_), snapshot(source));
  EXPECT_EQ(read_file(app_ / "resources" / "marker.txt"), "new");
  EXPECT_TRUE(hidden_entries(folder_.path()).empty());
}

TEST_F(Install, AFailureAtAnyStepLeavesTheOldFolder) {
  const auto source = folder_.path() / "source";
  make_layout(source, "new");
  const auto archive = pack(source);
  // The same install serves all four rounds, which works only because each stopped round leaves it
  // as it was.
  for (const char* failing : {"unpack", "check", "sync", "swap"}) {
    std::vector<std::string> seen;
    auto installed = posix::install_archive(bytes_of(archive), app_,
                                            [&](std::string_view step) -> fw::Result<void> {
                                              // The step is recorded before it is made to fail, so
                                              // the last name seen shows that no later step was
                                              // begun.
                                              seen.emplace_back(step);
                                              if (step == failing) return fw::make_error("stopped");
                                              return fw::success();
                                            });
    ASSERT_FALSE(installed) << failing;
    EXPECT_EQ(seen.back(), failing);
    expect_unchanged();
  }
}

TEST_F(Install, RefusesArchivesThatReachOutOrAreIncomplete) {
  // Adds entries to an otherwise complete layout, so the extra entry is the only reason for a
  // refusal. Called with nothing extra, it gives the plain layout, which one case then cuts to 200
  // bytes.
  auto with = [](std::vector<Entry> extra) {
    auto entries = layout_entries();
    entries.insert(entries.end(), extra.begin(), extra.end());
    return pack_entries(entries);
  };
  auto without_program = layout_entries();
  without_program.erase(without_program.begin() + 1);
  auto script_program = layout_entries();
  // Keeps the name and the executable mode and changes only the content, so it is the check of the
  // program itself that must refuse it.
  script_program[1].content = "#!/bin/sh\n";
  // Paths are judged by where they end up: "resources/../../escape" goes down one level and up
  // two, ending one above the root. A link target counts from the link's own folder, so
  // "../../escape" in resources/ ends up there too.
  const struct {
    const char* name;
    std::string archive;
  } cases[] = {
      {"a parent path", with({{"../escape", AE_IFREG, 0644, "x"}})},
      {"a parent path inside", with({{"resources/../../escape", AE_IFREG, 0644, "x"}})},
      {"an absolute path", with({{(folder_.path() / "escape").string(), AE_IFREG, 0644, "x"}})},
      {"a link leading out", with({{"resources/out", AE_IFLNK, 0777, "../../escape"}})},
      {"an absolute link", with({{"resources/out", AE_IFLNK, 0777, "/etc"}})},
      {"a device file", with({{"resources/null", AE_IFCHR, 0666, ""}})},
      {"a fifo", with({{"resources/pipe", AE_IFIFO, 0666, ""}})},
      {"a set-user-id file", with({{"resources/tool", AE_IFREG, 04755, "x"}})},
      {"a set-group-id file", with({{"resources/tool", AE_IFREG, 02755, "x"}})},
      {"an extra top-level file", with({{"README", AE_IFREG, 0644, "x"}})},
      {"no program", pack_entries(without_program)},
      {"a program that is not one", pack_entries(script_program)},
      {"not an archive", std::string(4096, 'z')},
      {"a truncated archive", with({}).substr(0, 200)},
  };
  for (const auto& each : cases) {
    auto installed = posix::install_archive(bytes_of(each.archive), app_);
    EXPECT_FALSE(installed) << each.name;
    // Run after every case because they share one install; damage is then reported in the round
    // that caused it.
    expect_unchanged();
    // The absolute path names this very file, and "../escape" lands here from any folder directly
    // inside folder_.
    EXPECT_FALSE(fs::exists(folder_.path() / "escape")) << each.name;
  }
}

TEST_F(Install, AcceptsOnlyAFolderOfItsOwn) {
  EXPECT_TRUE(posix::check_install_folder(app_, "0.21.5"));

  const auto system = make_system_install(folder_.path() / "usr");
  const auto build_tree = folder_.path() / "build";  // the build's own folder holds more
  make_layout(build_tree, "x");
  // The layout before this line is complete; the one extra entry is what makes the folder not the
  // app's own.
  write_file(build_tree / "CMakeCache.txt", "");
  const auto missing = folder_.path() / "gone";
  // The missing folder and the empty path must give the same refusal as the others, not an
  // exception.
  for (const auto& folder : {system, build_tree, missing, fs::path()}) {
    auto checked = posix::check_install_folder(folder, "0.21.5");
    ASSERT_FALSE(checked) << folder;
    EXPECT_EQ(checked.error(), refusal(folder));
  }
}

// As the folder's user without write access, and as a user it does not belong to.
TEST_F(Install, RefusesAFolderTheUserCannotWrite) {
  fs::permissions(app_, fs::perms(0555));
  // An ordinary user owns the folder, so the missing write bit is enough to be refused. The rest
  // of the test changes owners, which needs root.
  if (::geteuid() != 0) {
    auto checked = posix::check_install_folder(app_, "0.21.5");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), refusal(app_));
    return;
  }
  // Root may write anywhere: ask as an unprivileged user instead.
  const auto probe = [&](const fs::path& folder) {
    // Drops user, group and extra groups, so no right of root's remains. The probe exits with 0
    // for a refusal too, so run() records no failure and the printed line is what gets compared.
    return run("setpriv --reuid=65534 --regid=65534 --clear-groups '" + std::string(FOLDER_PROBE) +
               "' '" + folder.string() + "' 0.21.5");
  };
  EXPECT_EQ(probe(app_), refusal(app_) + "\n");  // owned by root
  // From here one obstacle is removed at a time: first the owner, then the mode, then the parent
  // folder. Each probe therefore tests a single remaining reason.
  ASSERT_EQ(::chown(app_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(probe(app_), refusal(app_) + "\n");  // the user's, but read-only
  fs::permissions(app_, fs::perms(0755));
  EXPECT_EQ(probe(app_), refusal(app_) + "\n");  // the parent is not the user's to write
  // Swapping a folder renames entries in its parent, so the user needs write access there as well;
  // with that the check passes.
  ASSERT_EQ(::chown(folder_.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(probe(app_), "ok\n");
}

}  // namespace
