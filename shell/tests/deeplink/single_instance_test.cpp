// The single-instance guard with real processes and sockets: one instance out of simultaneous
// launches, a private runtime folder, the peer's user checked, a stale socket taken over, and a
// restarting instance that does not swallow the launch of its successor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "framework/log.hpp"
#include "platform/linux/posix.single_instance.hpp"
#include "support.hpp"

namespace deeplink_test {
namespace {

namespace posix = quillmoor::platform::posix;
namespace log = quillmoor::framework::log;

// Giving a folder to this uid and switching to it both need root's privileges, so a test that uses
// it fails at chown or setresgid when an ordinary user runs it.
constexpr uid_t kOtherUser = 65534;

std::map<std::string, std::string> runtime_env(const TempFolder& folder) {
  return {{"XDG_RUNTIME_DIR", folder.path().string()}};
}

// Must match the name the guard gives its socket: the tests below look for this file and connect
// to it.
std::filesystem::path socket_of(const TempFolder& folder) {
  return folder.path() / "com.quillmoor.desktop.sock";
}

TEST(SingleInstance, SimultaneousLaunchesLeaveOneInstance) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    TempFolder folder;
    Child first({instance_program().string(), "quillmoor://skills/one"}, runtime_env(folder));
    Child second({instance_program().string(), "quillmoor://skills/two"}, runtime_env(folder));
    auto first_ready = first.wait_for_line("ready ", std::chrono::seconds(3));
    auto second_ready = second.wait_for_line("ready ", std::chrono::seconds(3));
    // Exactly one process may report ready; both or neither fails here. The process that hands its
    // launch over exits, which closes its output, so its wait ends early instead of using up the
    // three seconds.
    ASSERT_NE(first_ready.has_value(), second_ready.has_value());
    Child& running = first_ready ? first : second;
    Child& later = first_ready ? second : first;
    EXPECT_EQ(later.wait(), 0);
    auto handed = running.wait_for_line("second-launch ");
    ASSERT_TRUE(handed);
    // The line must carry the link of the process that lost: if the first one runs, "skills/two"
    // has to be in it.
    EXPECT_NE(handed->find(first_ready ? "skills/two" : "skills/one"), std::string::npos)
        << *handed;
    // The end of its input is what tells the running instance to finish, so exit code 0 means an
    // orderly end and not a kill.
    running.close_stdin();
    EXPECT_EQ(running.wait(), 0);
  }
}

struct FolderCase {
  const char* name;
  uid_t owner;
  mode_t mode;
};

TEST(SingleInstance, RuntimeFolderMustBeOwnedByTheUserWithMode0700) {
  const FolderCase cases[] = {
      {"private", ::geteuid(), 0700},
      {"another user's", kOtherUser, 0700},
      {"readable by others", ::geteuid(), 0755},
      {"shared with the group", ::geteuid(), 0770},
  };
  for (const auto& folder_case : cases) {
    SCOPED_TRACE(folder_case.name);
    TempFolder parent;
    auto folder = parent.path() / "run";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The mode given to mkdir passes through the umask, so chmod sets the exact bits: 0770 under
    // umask 022 would otherwise become 0750.
    ASSERT_EQ(::chmod(folder.c_str(), folder_case.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), folder_case.owner, static_cast<gid_t>(-1)), 0);
    // Both conditions are needed: 0755 with the right owner fails on the mode, 0700 with another
    // owner fails on the uid.
    const bool is_private = folder_case.owner == ::geteuid() && folder_case.mode == 0700;
    EXPECT_EQ(posix::check_private_folder(folder).ok(), is_private);
  }
  TempFolder parent;
  // The target is a mkdtemp folder, owned by this user with mode 0700, so it would pass by itself;
  // only the link in front of it can make the check fail.
  std::filesystem::create_directory_symlink(parent.path(), parent.path() / "link");
  EXPECT_FALSE(posix::check_private_folder(parent.path() / "link").ok());
}

TEST(SingleInstance, ForeignRuntimeFolderIsNotUsed) {
  TempFolder parent;
  auto folder = parent.path() / "run";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", folder.string()}};
  Child first({instance_program().string()}, env);
  Child second({instance_program().string()}, env);
  // Without a usable folder each process runs on its own; nothing is written into the folder.
  EXPECT_TRUE(first.wait_for_line("ready "));
  EXPECT_TRUE(second.wait_for_line("ready "));
  // Checked while both children still have their input open, so a file they had made would not yet
  // have been removed by an orderly exit.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(SingleInstance, WithoutXdgRuntimeDirUsesAPrivateFolderInTmp) {
  // A copy is kept because the pointer from getenv may not survive unsetenv. The variable belongs
  // to the whole process, so it is restored before the first assertion that could leave the test.
  std::optional<std::string> saved;
  if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved = value;
  ::unsetenv("XDG_RUNTIME_DIR");
  auto folder = posix::runtime_folder();
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder.value(),
            std::filesystem::path("/tmp") / ("quillmoor-" + std::to_string(::geteuid())));
  struct stat info {};
  // lstat does not follow links, so a link at this path would be judged itself and not by its
  // target.
  ASSERT_EQ(::lstat(folder.value().c_str(), &info), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 01700 would fail
  // too.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver) {
  TempFolder folder;
  {
    Child crashed({instance_program().string()}, runtime_env(folder));
    ASSERT_TRUE(crashed.wait_for_line("ready "));
    // SIGKILL leaves the process no chance to clean up, so its socket file stays. The wait after
    // it makes sure the process is gone before the next one starts.
    crashed.kill(SIGKILL);
    crashed.wait();
  }
  ASSERT_TRUE(std::filesystem::exists(socket_of(folder)));
  Child running({instance_program().string()}, runtime_env(folder));
  ASSERT_TRUE(running.wait_for_line("ready "));
  Child later({instance_program().string(), "quillmoor://skills/abc"}, runtime_env(folder));
  EXPECT_EQ(later.wait(), 0);
  auto link = running.wait_for_line("link ");
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, R"(link ["quillmoor://skills/abc"])");
  // Lines that do not match are thrown away while waiting, so this also checks the order: the
  // window line has to come after the link line.
  EXPECT_TRUE(running.wait_for_line("window minimized=0 focused=1"));
}

TEST(SingleInstance, RestartedInstanceRunsWhileTheOldOneIsStillEnding) {
  TempFolder folder;
  auto env = runtime_env(folder);
  // Only the old instance gets this variable; the restarted one is given a new environment without
  // it. With 600 ms of lingering and a 100 ms sleep, the new process starts about half a second
  // before the old one ends.
  env["QUILLMOOR_TEST_LINGER_MS"] = "600";
  Child old_instance({instance_program().string()}, env);
  ASSERT_TRUE(old_instance.wait_for_line("ready "));
  old_instance.close_stdin();  // its loop ends; the process keeps the lock a while longer
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Child restarted({instance_program().string()}, runtime_env(folder));
  // A ready line means that the new process became an instance itself instead of handing its
  // launch to the one that is ending.
  EXPECT_TRUE(restarted.wait_for_line("ready "));
  EXPECT_EQ(old_instance.wait(), 0);
}

// A process of another user that reaches the socket is not heard.
TEST(SingleInstance, LaunchFromAnotherUserIsRefused) {
  TempFolder folder;
  PrimaryInstance primary(folder.path());
  ASSERT_TRUE(primary.app().ok()) << primary.app().error();
  // The observer can be called from the application's loop thread while the test thread reads the
  // list, so both sides take this mutex.
  std::mutex mutex;
  std::vector<std::string> warnings;
  int observer = log::add_observer([&](const log::Record& record) {
    std::lock_guard lock(mutex);
    if (record.level == log::Level::Warn) warnings.push_back(record.message);
  });
  // Open the way to the socket for the other user (the guard itself never would).
  ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
  // Connecting needs search permission on the folder, which 0711 gives, and write permission on
  // the socket, given here. The file modes then no longer keep the other user out, so a refusal
  // has to come from the check of the peer.
  ASSERT_EQ(::chmod(socket_of(folder).c_str(), 0777), 0);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has 42 characters, well within the 108 bytes of sun_path on Linux; strcpy itself
  // checks no length.
  std::strcpy(address.sun_path, socket_of(folder).c_str());
  const std::string message =
      posix::encode_launch({"/", {"/usr/bin/quillmoor", "quillmoor://skills/abc"}});
  // The application's loop runs on another thread, so the child may only make async-signal-safe
  // calls. That is why the address and the message are built before the fork.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first, because after giving up root's uid the process may no longer
    // change its gid.
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
      ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
      ::_exit(3);
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Any byte received counts as an answer and gives exit code 1; codes 2 and 3 tell a failed
    // setup apart from that.
    char reply[8];
    ::_exit(::recv(fd, reply, sizeof(reply), 0) > 0 ? 1 : 0);  // closed without an answer: refused
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Work still queued by the connection is finished first, otherwise the checks for "nothing
  // arrived" could pass too early.
  primary.app().runtime().settle();
  log::remove_observer(observer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(primary.launches().empty());
  EXPECT_TRUE(primary.links().payloads().empty());
  EXPECT_EQ(primary.app().main_window()->focus_count(), 0);
  std::lock_guard lock(mutex);
  ASSERT_EQ(warnings.size(), 1u);
  // The one warning has to name the uid that was refused, here 65534.
  EXPECT_NE(warnings[0].find(std::to_string(kOtherUser)), std::string::npos) << warnings[0];
}

TEST(SingleInstance, LaunchMessageRoundTrips) {
  // The quotation marks, the bar, the empty argument and the non-ASCII text must all come back
  // unchanged, and the empty one must keep its place among the four.
  posix::Launch launch{"/home/user/a \"dir\"",
                       {"/usr/bin/quillmoor", "quillmoor://fork/ab|cd", "", "ünï"}};
  auto decoded = posix::decode_launch(posix::encode_launch(launch));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->cwd, launch.cwd);
  EXPECT_EQ(decoded->args, launch.args);
  // The JSON cases cover a top level that is no object, missing args, a cwd that is no string and
  // an argument that is no string.
  for (const char* bad :
       {"", "[]", R"({"cwd":"/"})", R"({"cwd":1,"args":[]})", R"({"cwd":"/","args":[1]})"}) {
    EXPECT_FALSE(posix::decode_launch(bad)) << bad;
  }
}

}  // namespace
}  // namespace deeplink_test
