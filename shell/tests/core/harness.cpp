/*
 * Runs the real application on a headless platform, inside the test process and on a thread of its
 * own, and gives tests the means to watch it. The Shell constructor lays out a temporary folder
 * with an optional agent script; start() launches the application and returns once it is ready or
 * has ended; wait_exit() or the destructor joins the thread. Tests then drive it through window
 * calls and observe it through captured logs, page scripts, pid files and polling.
 */
#include "harness.hpp"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "manifest/capabilities.hpp"
#include "platform/linux/posix.process.hpp"
#include "vault/keychain_store.hpp"

namespace shell_test {

LogCapture::LogCapture()
    : id_(fw::log::add_observer([this](const fw::log::Record& record) {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
      })) {}

LogCapture::~LogCapture() { fw::log::remove_observer(id_); }

std::vector<fw::log::Record> LogCapture::records() const {
  // Records arrive on whichever thread logs, so readers get a copy and search it without holding
  // the lock.
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<fw::log::Record> LogCapture::with_target(const std::string& target) const {
  std::vector<fw::log::Record> result;
  for (auto& record : records())
    if (record.target == target) result.push_back(record);
  return result;
}

bool LogCapture::contains(const std::string& target, const std::string& message) const {
  for (auto& record : records())
    if (record.target == target && record.message == message) return true;
  return false;
}

bool LogCapture::wait_for(const std::function<bool(const fw::log::Record&)>& match,
                          std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        for (auto& record : records())
          if (match(record)) return true;
        return false;
      },
      timeout);
}

TempDir::TempDir() {
  // mkdtemp writes the unique name over the six X characters, so the pattern must be a writable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-core-XXXXXX").string();
  path = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

Shell::Shell(std::optional<std::string> agent_body)
    : platform_(std::make_shared<headless::HeadlessPlatform>(
          [] { return quillmoor::platform::posix::make_child_process(); })),
      credentials_(std::make_shared<quillmoor::vault::MemoryCredentialStore>()) {
  auto bin = temp_.path / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(temp_.path / "resources");
  platform_->headless_runtime().set_executable_path(bin / "Quillmoor");
  platform_->headless_runtime().set_data_home(temp_.path / "data");
  ::setenv(fw::kResourceDirOverride, (temp_.path / "resources").c_str(), 1);
  // Without a body no agent file exists, which is how a test gets a launch failure. The script
  // first changes to the folder above bin, so relative files it writes land in the temporary
  // folder.
  if (agent_body) {
    auto agent = bin / "quillmoor-agent";
    std::ofstream(agent) << "#!/bin/sh\ncd \"$(dirname \"$0\")/..\"\n" << *agent_body << "\n";
    std::filesystem::permissions(agent, std::filesystem::perms::owner_all);
  }
}

Shell::~Shell() {
  if (thread_.joinable()) {
    if (!ended() && app_) app_->request_restart();  // passes the quit guard and stops the agent
    thread_.join();
  }
}

// Call once per Shell, as ready_ hands out its future a single time. ready_ becomes true at
// ReadyEvent, or false when run_with returns without one, so a failed set-up does not leave the
// caller waiting.
bool Shell::start() {
  auto ready = ready_.get_future();
  std::packaged_task<int()> task([this] {
    app_lib::RunOptions options;
    options.platform = platform_;
    options.build_context = [capabilities = capabilities_] {
      auto context = app_lib::minimal_context();
      if (capabilities) context.access_control = quillmoor::manifest::main_access_control();
      return context;
    };
    // The application's store works on the same credentials object the test holds, so a test can
    // inspect its calls or make them fail.
    auto credentials = credentials_;
    options.secret_store = [credentials] {
      return std::make_unique<quillmoor::vault::KeychainStore>(credentials);
    };
    options.observe_run_event = [this](const fw::AppHandle& app, const fw::RunEvent& event) {
      if (std::holds_alternative<fw::ReadyEvent>(event)) {
        // Set before ready_, so app_ is in place when start() returns true.
        app_.emplace(app);
        ready_.set_value(true);
      }
    };
    int code = app_lib::run_with(std::move(options));
    if (!app_) ready_.set_value(false);
    return code;
  });
  // The future has to be taken before the task moves into the thread.
  exit_code_ = task.get_future();
  thread_ = std::thread(std::move(task));
  return ready.get();
}

bool Shell::ended() const {
  // code_ comes first because wait_exit() uses up the future when it takes the exit code.
  return code_.has_value() || exit_code_.wait_for(0s) == std::future_status::ready;
}

// Returns -1 when time runs out and leaves the thread running, so it can be called again; once the
// code is known, later calls repeat it.
int Shell::wait_exit(std::chrono::milliseconds timeout) {
  if (!code_) {
    if (exit_code_.wait_for(timeout) != std::future_status::ready) return -1;
    code_ = exit_code_.get();
    thread_.join();
  }
  return *code_;
}

std::shared_ptr<headless::HeadlessWindow> Shell::main_window() {
  return platform_->headless_runtime().window("main");
}

fw::IpcResponse Shell::invoke(const std::string& command, fw::InvokeBody body, bool local) {
  return main_window()->invoke(command, std::move(body), local).get();
}

void Shell::on_main(const std::function<void()>& task) { platform_->headless_runtime().call(task); }

// Settles the main loop first, so that events already emitted have reached the page. The payload
// is what lies between the prefix and the script's last two characters: after the prefix,
// {"a":1}); gives {"a":1}.
std::vector<std::string> Shell::page_events(const std::string& event) {
  platform_->headless_runtime().settle();
  std::vector<std::string> payloads;
  std::string prefix = "window.__QUILLMOOR__ && window.__QUILLMOOR__.__dispatch(" +
                       nlohmann::json(event).dump() + ", ";
  for (auto& script : main_window()->scripts()) {
    if (script.rfind(prefix, 0) == 0)
      payloads.push_back(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  }
  return payloads;
}

// The pids add up to 20: 13 plain sleeps, 2 from the shell with one child, 3 from the nested
// shells, 1 in a new session and 1 orphan. Background shells write their lines in their own time,
// hence the wait before ready appears. The final exec keeps the pid already written to agent.pid.
const char* const kAgentTreeScript = R"SH(
echo $$ > agent.pid
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13; do sleep 600 & echo $! >> pids; done
sh -c 'sleep 600 & echo $! >> pids; exec sleep 600' & echo $! >> pids
sh -c 'sh -c "sleep 600 & echo \$! >> pids; exec sleep 600" & echo $! >> pids; exec sleep 600' & echo $! >> pids
setsid sh -c 'echo $$ > new-session.pid; echo $$ >> pids; exec sleep 600' &
sh -c 'sleep 600 & echo $! > orphan.pid; echo $! >> pids'
while [ "$(wc -l < pids)" -lt 20 ]; do sleep 0.02; done
touch ready
exec sleep 600
)SH";

std::vector<pid_t> read_pids(const std::filesystem::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// A zombie counts as gone, although signal 0 still finds it until its parent reaps it. The state
// letter follows the last closing parenthesis, since a command name may contain one itself: in "42
// (sleep) Z 1" that is index 9, and the state is at 11.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, for a condition that came true during the final sleep or a timeout of zero.
  return condition();
}

// A file that cannot be opened reads as empty text.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace shell_test
