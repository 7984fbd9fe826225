#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "platform/headless/headless.hpp"

// What the deep-link tests share: an application on the headless backend, temporary
// folders, and child processes with pipes.
namespace deeplink_test {

namespace fw = quillmoor::framework;
namespace headless = quillmoor::platform::headless;

// Window `main`, the identity and the "deep-link" settings with the scheme "quillmoor".
fw::Context test_context();

// A fresh folder under /tmp (short, so socket paths fit), mode 0700, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every payload of one event, as it was emitted.
class EventRecorder {
 public:
  EventRecorder(const fw::AppHandle& app, std::string event);
  std::vector<std::string> payloads() const;
  // Waits until at least `count` payloads arrived.
  bool wait_for(std::size_t count,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// An application built on a headless runtime whose loop runs on a thread of its own.
class RunningApp {
 public:
  RunningApp(std::shared_ptr<headless::HeadlessRuntime> runtime, fw::Builder builder,
             fw::Context context = test_context());
  ~RunningApp();
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  bool ok() const { return app_.has_value(); }
  const std::string& error() const { return error_; }
  fw::AppHandle handle() const { return app_->handle(); }
  headless::HeadlessRuntime& runtime() const { return *runtime_; }
  std::shared_ptr<headless::HeadlessWindow> main_window() const { return runtime_->window("main"); }

 private:
  std::shared_ptr<headless::HeadlessRuntime> runtime_;
  std::optional<fw::App> app_;
  std::string error_;
  std::thread loop_;
};

// A child process with its standard input and output on pipes (standard error is inherited).
class Child {
 public:
  Child(const std::vector<std::string>& argv,
        const std::map<std::string, std::string>& env_overrides,
        const std::filesystem::path& cwd = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // The next output line (without its line feed), or nothing at the end or after the timeout.
  std::optional<std::string> read_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads lines until one starts with `prefix`.
  std::optional<std::string> wait_for_line(
      const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void close_stdin();
  // The exit code, or nothing when the child did not exit in time (or ended by a signal).
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void kill(int signal);

 private:
  int pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

// The helper program of these tests (instance_main.cpp): an application on the headless backend
// with the Linux single-instance guard and deep-link facility.
std::filesystem::path instance_program();

// The running instance inside the test process: the Linux single-instance guard on
// `runtime_folder`, the Linux deep-link facility and the shell's two callbacks, with the window
// `main` minimized at start. Records later launches and "deep-link://new-url" events.
class PrimaryInstance {
 public:
  struct Launch {
    std::vector<std::string> args;
    std::string cwd;
  };

  PrimaryInstance(const std::filesystem::path& runtime_folder,
                  std::vector<std::string> start_arguments = {},
                  std::optional<std::filesystem::path> executable = std::nullopt);

  RunningApp& app() { return *app_; }
  const EventRecorder& links() const { return *links_; }
  std::vector<Launch> launches() const;
  std::vector<std::string> current() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<Launch> launches;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::unique_ptr<RunningApp> app_;
  std::unique_ptr<EventRecorder> links_;
};

}  // namespace deeplink_test
