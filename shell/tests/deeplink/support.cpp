/*
 * Runs applications for the deep-link tests, either inside the test process on a headless runtime
 * or as child processes driven through pipes. PrimaryInstance plugs the single-instance guard and
 * the deep-link facility into a builder, and RunningApp builds it and runs its loop on a second
 * thread until destruction. Callbacks from that loop write to state behind a mutex, held by shared
 * pointers so that it outlives the object that reads it. A Child is asked to end by closing its
 * input, its output is read line by line against a deadline, and it is reaped once.
 */
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <stdexcept>

#include "framework/app_core.hpp"
#include "framework/deep_link.hpp"
#include "lib/deep_links.hpp"
#include "manifest/identity.hpp"
#include "platform/linux/posix.single_instance.hpp"
#include "platform/linux/xdg.deep_link.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace deeplink_test {

namespace identity = quillmoor::manifest;
namespace posix = quillmoor::platform::posix;
namespace xdg = quillmoor::platform::xdg;

namespace {
// Admits every call from the app's own page (the real capability set admits the deep-link ones).
class LocalPageMayCallAll final : public fw::AccessControl {
 public:
  // The command's name only matters for the refusal text; the decision rests on whether the origin
  // is local.
  fw::Result<fw::Authorization> authorize(std::string_view command,
                                          const fw::InvokeOrigin& origin) const override {
    if (!origin.local) return fw::make_error(fw::not_allowed_text(command));
    return fw::Authorization{};
  }
};
}  // namespace

fw::Context test_context() {
  fw::Context context;
  context.access_control = std::make_shared<LocalPageMayCallAll>();
  context.config.product_name = identity::kProductName;
  context.config.main_binary_name = identity::kProductName;
  context.config.version = identity::kVersion;
  context.config.identifier = identity::kIdentifier;
  fw::WindowRecord main;
  main.label = identity::kMainWindowLabel;
  context.config.windows = {main};
  context.config.plugins["deep-link"] = {{"desktop", {{"schemes", {identity::kDeepLinkScheme}}}}};
  context.package_info.name = identity::kProductName;
  context.package_info.version = identity::kVersion;
  return context;
}

// ---- TempFolder ----

TempFolder::TempFolder() {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array. It
  // creates the folder with mode 0700.
  char pattern[] = "/tmp/qdl-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all does not throw on a failed removal, which in a destructor would
  // end the process.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// ---- EventRecorder ----

struct EventRecorder::Shared {
  // Owned by the recorder and by its listener together, so an event that arrives after the
  // recorder is gone still finds a valid mutex and list.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> payloads;
};

EventRecorder::EventRecorder(const fw::AppHandle& app, std::string event)
    : shared_(std::make_shared<Shared>()) {
  app.listen(std::move(event), [shared = shared_](const fw::Event& emitted) {
    {
      std::lock_guard lock(shared->mutex);
      shared->payloads.push_back(emitted.payload);
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    shared->changed.notify_all();
  });
}

std::vector<std::string> EventRecorder::payloads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->payloads;
}

bool EventRecorder::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  // The predicate is checked before sleeping and after each wake-up: payloads that came earlier
  // count, and a spurious wake-up does not end the wait. The result is false if the count is still
  // too low at the timeout.
  return shared_->changed.wait_for(lock, timeout,
                                   [&] { return shared_->payloads.size() >= count; });
}

// ---- RunningApp ----

RunningApp::RunningApp(std::shared_ptr<headless::HeadlessRuntime> runtime, fw::Builder builder,
                       fw::Context context)
    : runtime_(std::move(runtime)) {
  auto built = builder.build(std::move(context));
  // On failure app_ stays empty and no thread starts. Callers must check ok() before handle(),
  // which reads app_ unchecked.
  if (!built) {
    error_ = built.error();
    return;
  }
  app_.emplace(std::move(built.value()));
  loop_ = std::thread(
      [app = *app_]() mutable { app.run_return([](const fw::AppHandle&, fw::RunEvent&) {}); });
  // The loop runs once the application's start (window, setup) is queued; settling then waits for
  // it.
  while (!runtime_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runtime_->settle();
}

RunningApp::~RunningApp() {
  if (!app_) return;
  // Not AppHandle::exit: once the loop has ended that would end this process.
  auto core = app_->handle().core().shared_from_this();
  runtime_->post([core] { core->request_exit(0); });
  // Destroying a thread that was not joined would terminate the process, and the loop must be over
  // before the members go.
  loop_.join();
}

// ---- Child ----

Child::Child(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& env_overrides,
             const std::filesystem::path& cwd) {
  // Index 0 is the reading end and 1 the writing end. Without O_CLOEXEC a child started later
  // would inherit the writing end of this child's input, and closing it here would no longer
  // signal the end. The dup2 actions below clear the flag on descriptors 0 and 1.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    // Only the first equals sign separates, so "A=b=c" gives the name A and the value "b=c".
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : env_overrides) {
    // An empty override removes the variable, so a child cannot be given one that is set but
    // empty.
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete; growing it could move the strings and
  // leave earlier pointers dangling.
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // posix_spawn returns the error number itself and does not search PATH, so argv must start with
  // the path of the program.
  int failed = ::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The child's ends are already closed in this process. With out[1] still open here, reading
  // would never reach the end of the output.
  stdin_ = in[1];
  stdout_ = out[0];
  if (failed != 0) throw std::runtime_error("posix_spawn failed");
}

Child::~Child() {
  close_stdin();
  // wait also returns nothing for a child that ended by a signal. It is reaped by then, so the
  // kill does nothing and the second wait returns at once.
  if (!reaped_ && !wait(std::chrono::seconds(5))) {
    kill(SIGKILL);
    wait();
  }
  if (stdout_ >= 0) ::close(stdout_);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One read can bring several lines or part of one, so the rest stays in the buffer for the
    // next call.
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{stdout_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t got = ::read(stdout_, chunk, sizeof(chunk));
    // At the end of the output, a last piece without a line feed is not returned.
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> Child::wait_for_line(const std::string& prefix,
                                                std::chrono::milliseconds timeout) {
  // One deadline covers all lines read, so a child that keeps printing other lines cannot prolong
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    // rfind from position 0 can only match at the start, which makes it a prefix test.
    if (line->rfind(prefix, 0) == 0) return line;
  }
}

void Child::close_stdin() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  // The exit code is not stored, so only the call that reaps the child can return it.
  if (reaped_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the pid may belong to another process; this flag keeps kill from signalling
      // it.
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Child::kill(int signal) {
  if (!reaped_) ::kill(pid_, signal);
}

// ---- PrimaryInstance ----

PrimaryInstance::PrimaryInstance(const std::filesystem::path& runtime_folder,
                                 std::vector<std::string> start_arguments,
                                 std::optional<std::filesystem::path> executable) {
  auto runtime = std::make_shared<headless::HeadlessRuntime>();
  fw::Builder builder(runtime);
  posix::SingleInstanceOptions guard;
  guard.runtime_folder = runtime_folder;
  builder.plugin(posix::make_single_instance(
      identity::kIdentifier,
      [shared = shared_](const fw::AppHandle& app, const std::vector<std::string>& args,
                         const std::string& cwd) {
        {
          std::lock_guard lock(shared->mutex);
          shared->launches.push_back({args, cwd});
        }
        // Called after the lock is released, so launches() is not held up while the shell's
        // callback runs.
        app_lib::on_second_instance(app, args, cwd);
      },
      guard));
  builder.plugin(xdg::make_deep_link({std::move(start_arguments), std::move(executable)}));
  builder.setup([runtime](const fw::AppHandle& app) -> fw::Result<void> {
    app.listen(fw::kDeepLinkEvent,
               [app](const fw::Event& event) { app_lib::on_deep_link(app, event.payload); });
    // Starting minimized lets a test see that a launch or link brings the window back.
    runtime->window(identity::kMainWindowLabel)->minimize();
    return fw::success();
  });
  app_ = std::make_unique<RunningApp>(runtime, std::move(builder));
  // The recorder is attached after the start has settled. If the build failed links_ stays null,
  // so app().ok() has to be checked before links().
  if (app_->ok()) links_ = std::make_unique<EventRecorder>(app_->handle(), fw::kDeepLinkEvent);
}

std::vector<PrimaryInstance::Launch> PrimaryInstance::launches() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->launches;
}

std::vector<std::string> PrimaryInstance::current() const {
  return app_->handle().facility<fw::DeepLinkFacility>()->current();
}

}  // namespace deeplink_test
