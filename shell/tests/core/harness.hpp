#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/log.hpp"
#include "lib/app_lib.hpp"
#include "platform/headless/headless.hpp"
#include "vault/memory_credential_store.hpp"

namespace shell_test {

namespace fw = quillmoor::framework;
namespace headless = quillmoor::platform::headless;
using namespace std::chrono_literals;

// Every log record written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<fw::log::Record> records() const;
  std::vector<fw::log::Record> with_target(const std::string& target) const;
  bool contains(const std::string& target, const std::string& message) const;
  // Waits until a record satisfies `match`.
  bool wait_for(const std::function<bool(const fw::log::Record&)>& match,
                std::chrono::milliseconds timeout = 10s) const;

 private:
  int id_;
  mutable std::mutex mutex_;
  std::vector<fw::log::Record> records_;
};

// A temporary folder, removed afterwards.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

// The whole shell on the headless platform with the real child-process facility. The agent is a
// small script written per case beside a pretend executable in a temporary folder.
class Shell {
 public:
  // `agent_body`: the script's lines after "#!/bin/sh"; nothing: no agent program at all.
  explicit Shell(std::optional<std::string> agent_body);
  // Before `start`: the page holds the application's capability set, as in a real start (without
  // it the page may call only the shell's own commands).
  void grant_capabilities() { capabilities_ = true; }
  ~Shell();

  // Runs the application on a thread of its own (its main thread); waits for Ready. False when
  // the application ended before it was ready.
  bool start();
  // Waits until the application has ended and answers its exit code.
  int wait_exit(std::chrono::milliseconds timeout = 20s);
  bool ended() const;

  const fw::AppHandle& app() const { return *app_; }
  headless::HeadlessPlatform& platform() { return *platform_; }
  std::shared_ptr<headless::HeadlessWindow> main_window();
  // A call from the page of window `main`.
  fw::IpcResponse invoke(const std::string& command, fw::InvokeBody body = nlohmann::json::object(),
                         bool local = true);
  // Runs on the application's main thread and waits.
  void on_main(const std::function<void()>& task);

  std::filesystem::path dir() const { return temp_.path; }
  quillmoor::vault::MemoryCredentialStore& credentials() { return *credentials_; }
  const LogCapture& logs() const { return logs_; }
  int relaunches() const { return platform_->relaunch_count(); }
  std::vector<std::string> page_events(const std::string& event);  // payloads sent to the page

 private:
  TempDir temp_;
  LogCapture logs_;
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  std::shared_ptr<quillmoor::vault::MemoryCredentialStore> credentials_;
  std::optional<fw::AppHandle> app_;
  std::promise<bool> ready_;
  std::future<int> exit_code_;
  std::thread thread_;
  std::optional<int> code_;
  bool capabilities_ = false;
};

// An agent script body that starts 20 descendants (plain children, grandchildren, one in a new
// session, one whose parent has already ended) in the current folder, writing their pids to
// `pids` (the agent's to `agent.pid`, the new-session one's to `new-session.pid`, the orphan's to
// `orphan.pid`), then touches `ready` and waits.
extern const char* const kAgentTreeScript;

// The pids listed in a file, one a line.
std::vector<pid_t> read_pids(const std::filesystem::path& file);

// Whether a process is gone (no such process, or only a zombie left).
bool process_gone(pid_t pid);
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
std::string read_file(const std::filesystem::path& path);

}  // namespace shell_test
