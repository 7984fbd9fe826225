/*
 * Keeps one instance per identifier and folder with an flock on a lock file, and passes later
 * launches to its holder as JSON over a Unix socket beside it. A starting process alternates
 * between trying the lock and handing over its launch; the one that gets the lock binds the socket
 * and serves it on a thread. That thread decodes each message and posts it to the application's
 * loop, where it is delivered and then answered. Setup failures are logged and reported as
 * success, so the application still runs.
 */
#include "platform/linux/posix.single_instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "framework/app.hpp"
#include "framework/app_core.hpp"
#include "framework/log.hpp"

namespace quillmoor::platform::posix {
namespace {

namespace fw = quillmoor::framework;
using namespace std::chrono_literals;

constexpr const char* kSingleInstanceLog = "single_instance";
// How long a new process waits for a running instance that is starting up or shutting down.
constexpr auto kSettleTime = 5s;
// How long a new process waits for the running instance to take its launch.
constexpr int kReplyTimeoutMs = 10'000;
// How long the running instance waits for a peer to finish sending.
constexpr timeval kReceiveTimeout{5, 0};
// A message of exactly 16,777,216 bytes still passes; one byte more makes receive_all give up.
constexpr std::size_t kMaxMessage = 16 * 1024 * 1024;
// hand_over compares the reply with this whole text, so both sides must agree on it, and it must
// fit the 8-byte reply buffer there.
constexpr std::string_view kTaken = "ok\n";

std::string errno_text(int error) { return std::strerror(error); }

// A file descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Moving onto itself keeps the descriptor: the exchange leaves -1 first, so reset closes nothing
  // and puts the number back.
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

fw::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The equal case is refused too, because the terminating NUL needs a byte: with Linux's 108-byte
  // sun_path, 107 characters fit and 108 do not.
  if (text.size() >= sizeof(address.sun_path))
    return fw::make_error(fmt::format("socket path too long: {}", text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The kernel supplies these credentials, not the peer's message. An empty result compares unequal
// to any user id, so callers that test against geteuid() refuse an unknown peer as well.
std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE would by
    // default end the process. A partial send only shortens what is left.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until the peer closes its end; nothing on error, timeout or more than `limit` bytes.
std::optional<std::string> receive_all(int fd, std::size_t limit) {
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    // A receive timeout set on the socket also ends up here, as EAGAIN.
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    if (data.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

// Creates the folder (mode 0700) when it is missing, then checks that it is private.
fw::Result<std::filesystem::path> prepare_private_folder(const std::filesystem::path& folder) {
  // mkdir's mode is reduced by the umask (0277 would leave 0500), so chmod sets the exact mode
  // that the check demands. A folder that already exists is not altered, only checked.
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
  auto checked = check_private_folder(folder);
  if (!checked) return fw::make_error(checked.error());
  return folder;
}

// Taken lets the starting process exit; NoInstance sends it back to try the lock again until its
// deadline.
enum class HandOver { Taken, NoInstance };

// Sends the launch to the instance listening at `socket_path`. NoInstance when nothing listens
// there, the listener is another user, or it ended without taking the launch (it was exiting).
HandOver hand_over(const std::filesystem::path& socket_path, const std::string& message) {
  auto address = socket_address(socket_path);
  if (!address) return HandOver::NoInstance;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return HandOver::NoInstance;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()),
                sizeof(sockaddr_un)) != 0)
    return HandOver::NoInstance;
  // Checked before sending, so another user's listener does not get the arguments and working
  // folder.
  if (peer_user(fd.get()) != ::geteuid()) return HandOver::NoInstance;
  // The receiver reads until end of file, so the write side is shut down after the message;
  // without that it would wait for more. The read side stays open for the reply.
  if (!send_all(fd.get(), message)) return HandOver::NoInstance;
  ::shutdown(fd.get(), SHUT_WR);
  pollfd waiting{fd.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&waiting, 1, kReplyTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  // A live instance that is slow to answer has the launch queued; it is not started twice.
  if (ready == 0) return HandOver::Taken;
  // poll also wakes when the other end closes. recv then returns 0 or an error, which counts as
  // NoInstance.
  char reply[8] = {};
  ssize_t got = ::recv(fd.get(), reply, sizeof(reply), 0);
  return got > 0 && std::string_view(reply, static_cast<std::size_t>(got)) == kTaken
             ? HandOver::Taken
             : HandOver::NoInstance;
}

class PosixSingleInstance final : public fw::SingleInstanceFacility {
 public:
  PosixSingleInstance(std::string identifier, fw::SecondInstanceCallback callback,
                      SingleInstanceOptions options)
      : SingleInstanceFacility(std::move(callback)),
        identifier_(std::move(identifier)),
        options_(std::move(options)) {}

  // The order matters. The flag is set under the mutex so that serve cannot miss the wake-up
  // between testing its condition and sleeping; the shutdown then ends a blocked accept, and the
  // join keeps the members alive until the thread is done. The socket file goes last, while lock_
  // is still held, so it cannot be one that a successor has just bound.
  ~PosixSingleInstance() override {
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true);
    }
    changed_.notify_all();
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (listener_) ::unlink(socket_path_.c_str());
  }

 protected:
  fw::Result<void> initialize_impl(const fw::AppHandle& app) override {
    auto folder = options_.runtime_folder ? prepare_private_folder(*options_.runtime_folder)
                                          : runtime_folder();
    if (!folder) {
      fw::log::warn(kSingleInstanceLog, "single instance disabled: {}", folder.error());
      return fw::success();
    }
    auto lock_path = folder.value() / (identifier_ + ".lock");
    socket_path_ = folder.value() / (identifier_ + ".sock");
    // O_CLOEXEC matters for the lock: an flock lasts while any copy of the descriptor is open, so
    // a program started from here could otherwise keep it after this process ends. O_NOFOLLOW
    // makes a symbolic link at this path an error.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
      fw::log::warn(kSingleInstanceLog, "single instance disabled: {}: {}", lock_path.string(),
                    errno_text(errno));
      return fw::success();
    }
    Launch launch = options_.launch ? *options_.launch : own_launch();
    const std::string message = encode_launch(launch);
    const auto deadline = std::chrono::steady_clock::now() + kSettleTime;
    for (;;) {
      // The kernel drops the lock when its holder ends, even by a crash, so a leftover lock file
      // blocks nobody. Trying the lock again in each round also covers a holder that is just
      // exiting.
      if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        lock_ = std::move(lock);
        return listen(app);
      }
      if (hand_over(socket_path_, message) == HandOver::Taken) {
        app.exit(0);  // the loop is not running yet: this ends the process
        return fw::success();
      }
      // Tested after an attempt, so the lock and the hand-over are each tried at least once. When
      // hand-overs fail at once, 5 s in steps of 25 ms gives about 200 rounds. After the break
      // lock_ and listener_ stay empty, so the destructor leaves the other instance's socket file
      // alone.
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(25ms);
    }
    fw::log::warn(kSingleInstanceLog,
                  "another instance holds {} but takes no launches; running on its own",
                  lock_path.string());
    return fw::success();
  }

 private:
  static Launch own_launch() {
    // An unreadable working folder becomes an empty string rather than stopping the launch.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return Launch{ec ? std::string() : cwd.string(), own_arguments()};
  }

  // The lock is ours: a socket left behind by a crashed instance is replaced.
  fw::Result<void> listen(const fw::AppHandle& app) {
    // Failures from here on keep lock_, so this process still counts as the running instance
    // although it receives nothing.
    auto address = socket_address(socket_path_);
    if (!address) {
      fw::log::warn(kSingleInstanceLog, "later launches are not received: {}", address.error());
      return fw::success();
    }
    ::unlink(socket_path_.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value()),
               sizeof(sockaddr_un)) != 0 ||
        ::listen(listener.get(), 16) != 0) {
      fw::log::warn(kSingleInstanceLog, "later launches are not received: {}: {}",
                    socket_path_.string(), errno_text(errno));
      return fw::success();
    }
    // Connections already queue in the kernel although serve accepts none yet; an early sender
    // waits in hand_over for its reply. The member must be set before the thread starts, because
    // serve reads it without a lock.
    listener_ = std::move(listener);
    std::weak_ptr<fw::AppCore> weak_core = app.core().weak_from_this();
    server_ = std::thread([this, weak_core] { serve(weak_core); });
    // Launches are taken once the loop has run the application's start (window and setup): the
    // task posted now runs before the start, the one it posts right after it.
    app.core().runtime->post([this, weak_core] {
      auto core = weak_core.lock();
      if (!core) return;
      core->runtime->post([this, weak_core] {
        if (weak_core.lock()) set_accepting();
      });
    });
    return fw::success();
  }

  void set_accepting() {
    {
      std::lock_guard lock(mutex_);
      accepting_ = true;
    }
    changed_.notify_all();
  }

  void serve(const std::weak_ptr<fw::AppCore>& weak_core) {
    {
      std::unique_lock lock(mutex_);
      // Stopping also ends the wait, so destruction before the loop has started does not hang in
      // the join.
      changed_.wait(lock, [this] { return accepting_ || stopping_.load(); });
    }
    while (!stopping_.load()) {
      Fd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) {
        if (stopping_.load()) return;
        // Other errors, such as running out of descriptors, may persist, so the pause keeps the
        // loop from spinning.
        if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(100ms);
        continue;
      }
      auto user = peer_user(peer.get());
      if (user != ::geteuid()) {
        fw::log::warn(kSingleInstanceLog, "refused a launch handed over by another user ({})",
                      user ? std::to_string(*user) : "unknown");
        continue;
      }
      ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout, sizeof(kReceiveTimeout));
      auto message = receive_all(peer.get(), kMaxMessage);
      auto launch = message ? decode_launch(*message) : std::nullopt;
      auto core = weak_core.lock();
      // Dropping the peer closes it without a reply, which the sender reads as NoInstance.
      if (!launch || !core) continue;
      // Fd can only be moved; sharing it keeps the lambda copyable and the connection open for the
      // reply. If the task is discarded unrun, the connection closes and the sender is not told
      // that its launch was taken.
      auto connection = std::make_shared<Fd>(std::move(peer));
      core->runtime->post([this, weak_core, connection, launch = std::move(*launch)] {
        auto core = weak_core.lock();
        if (!core) return;
        // Delivery comes before the reply, so the sender exits on an answer only once its launch
        // has been passed on.
        deliver_second_launch(fw::AppHandle(core), launch.args, launch.cwd);
        send_all(connection->get(), kTaken);
      });
    }
  }

  std::string identifier_;
  SingleInstanceOptions options_;
  std::filesystem::path socket_path_;
  Fd lock_;
  // Set only after bind and listen succeed, so a valid descriptor also means that the socket file
  // is this instance's to remove.
  Fd listener_;
  std::thread server_;
  // Atomic because the accept loop reads it without mutex_; accepting_ is touched only under the
  // mutex.
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool accepting_ = false;
};

}  // namespace

fw::Result<void> check_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat looks at the path itself, so a symbolic link to a folder fails the next test.
  if (::lstat(folder.c_str(), &info) != 0)
    return fw::make_error(fmt::format("{}: {}", folder.string(), errno_text(errno)));
  if (!S_ISDIR(info.st_mode))
    return fw::make_error(fmt::format("{} is not a folder", folder.string()));
  if (info.st_uid != ::geteuid())
    return fw::make_error(
        fmt::format("{} belongs to user {}, not to this user", folder.string(), info.st_uid));
  // The mask includes the set-id and sticky bits, so 1700 is refused just as 755 is.
  if ((info.st_mode & 07777) != 0700)
    return fw::make_error(
        fmt::format("{} has mode {:o}, not 700", folder.string(), info.st_mode & 07777));
  return fw::success();
}

fw::Result<std::filesystem::path> runtime_folder() {
  // An unset, empty or relative value falls back to a folder named after the user, such as
  // /tmp/quillmoor-1000 for user id 1000. Both choices go through the same check.
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder =
      xdg != nullptr && xdg[0] == '/'
          ? std::filesystem::path(xdg)
          : std::filesystem::path("/tmp") / fmt::format("quillmoor-{}", ::geteuid());
  return prepare_private_folder(folder);
}

// The kernel ends each argument with a NUL, so empty arguments survive: a, NUL, NUL, b, NUL gives
// "a", "" and "b". The program name comes first, and an unreadable file gives an empty list.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(file, arg, '\0')) args.push_back(arg);
  return args;
}

std::string encode_launch(const Launch& launch) {
  nlohmann::json message = {{"cwd", launch.cwd}, {"args", launch.args}};
  // Arguments and paths need not be valid UTF-8, and the default handler would throw on them. Here
  // invalid bytes become the replacement character, so such text arrives changed.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Launch> decode_launch(const std::string& text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so is
  // refused below.
  auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto cwd = message.find("cwd");
  auto args = message.find("args");
  if (cwd == message.end() || !cwd->is_string() || args == message.end() || !args->is_array())
    return std::nullopt;
  Launch launch{cwd->get<std::string>(), {}};
  for (const auto& arg : *args) {
    // One wrong element refuses the whole message: args of ["app", 1] gives no launch, not a
    // shortened one.
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  return launch;
}

std::unique_ptr<fw::SingleInstanceFacility> make_single_instance(
    const std::string& identifier, fw::SecondInstanceCallback callback,
    SingleInstanceOptions options) {
  // Construction opens nothing; the lock and the socket are taken in initialize_impl.
  return std::make_unique<PosixSingleInstance>(identifier, std::move(callback), std::move(options));
}

}  // namespace quillmoor::platform::posix
