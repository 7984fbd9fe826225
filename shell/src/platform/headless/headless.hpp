#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform.hpp"

// An in-process backend: no window system. Tests drive the loop, the windows and the dialogs.
namespace quillmoor::platform::headless {

namespace fw = quillmoor::framework;

class HeadlessRuntime final : public fw::Runtime {
 public:
  HeadlessRuntime();
  ~HeadlessRuntime() override;

  // Where the "executable" lives (default: this process's executable) and the data home
  // (default: $XDG_DATA_HOME, else ~/.local/share).
  void set_executable_path(std::filesystem::path path);
  void set_data_home(std::filesystem::path path);

  // Runs `task` on the main thread and waits for it (the loop must be running).
  void call(const std::function<void()>& task);
  // Waits until the loop has started and run every task posted so far.
  void settle();
  bool running() const { return running_.load(); }

  std::shared_ptr<class HeadlessWindow> window(const std::string& label) const;

 protected:
  void post_impl(fw::Task task) override;
  bool on_main_thread_impl() const override;
  fw::Result<void> run_impl() override;
  void quit_impl() override;
  fw::Result<std::shared_ptr<fw::Window>> create_window_impl(
      const fw::WindowRecord& record, const fw::WebviewSetup& setup) override;
  fw::Result<std::filesystem::path> executable_path_impl() const override;
  fw::Result<std::filesystem::path> data_home_impl() const override;

 private:
  void wake();  // the loop's wait on Windows, which also takes the thread's window messages

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<fw::Task> tasks_;
  bool quit_ = false;
  std::atomic<bool> running_{false};
  std::thread::id main_thread_;
  std::optional<std::filesystem::path> executable_path_;
  std::optional<std::filesystem::path> data_home_;
  std::map<std::string, std::weak_ptr<HeadlessWindow>> windows_;
#ifdef _WIN32
  void* wake_event_;
#endif
};

class HeadlessWindow final : public fw::Window {
 public:
  HeadlessWindow(fw::WindowRecord record, fw::WebviewSetup setup, HeadlessRuntime& runtime);

  const fw::WindowRecord& record() const { return record_; }
  const fw::WebviewSetup& setup() const { return setup_; }

  // Test side (any thread): the user clicks the close button.
  void request_close();
  // Test side (any thread): a call from the page; `local` false simulates remote content.
  std::future<fw::IpcResponse> invoke(std::string command, fw::InvokeBody body, bool local = true);
  std::vector<std::string> scripts() const;  // every script evaluated in the page, in order
  bool minimized() const;
  int focus_count() const;
  void minimize();

 protected:
  fw::Result<void> eval_impl(std::string_view script) override;
  fw::Result<void> unminimize_impl() override;
  fw::Result<void> set_focus_impl() override;
  fw::Result<void> destroy_impl() override;

 private:
  fw::WindowRecord record_;
  fw::WebviewSetup setup_;
  HeadlessRuntime& runtime_;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  bool minimized_ = false;
  int focus_count_ = 0;
};

// Message dialogs and file pickers wait for the test's answer.
class HeadlessDialog final : public fw::DialogFacility {
 public:
  // Dialogs and pickers shown so far.
  std::vector<fw::MessageDialog> shown() const;
  std::vector<fw::FilePicker> pickers() const;
  std::size_t pending() const;
  // Answers the oldest pending dialog on a thread of its own (as a dialog thread would); waits for
  // the answer callback to return. `answer(true)` presses the confirming (first) button,
  // `answer(false)` closes the dialog without one.
  void press(std::optional<std::size_t> button);
  void answer(bool confirmed) { press(confirmed ? std::optional<std::size_t>(0) : std::nullopt); }
  // Answers the oldest pending picker.
  void pick(std::optional<std::vector<std::string>> paths);
  // Makes the next show_message fail with `error`.
  void fail_next(std::string error);

 protected:
  fw::Result<void> show_message_impl(fw::MessageDialog dialog,
                                     fw::MessageAnswer on_answer) override;
  fw::Result<void> pick_files_impl(fw::FilePicker picker, fw::PickedFiles on_picked) override;

 private:
  mutable std::mutex mutex_;
  std::vector<fw::MessageDialog> shown_;
  std::deque<fw::MessageAnswer> pending_;
  std::vector<fw::FilePicker> pickers_;
  std::deque<fw::PickedFiles> pending_pickers_;
  std::optional<std::string> fail_next_;
};

class HeadlessDeepLink final : public fw::DeepLinkFacility {
 public:
  explicit HeadlessDeepLink(std::vector<std::string> start_arguments = {})
      : start_arguments_(std::move(start_arguments)) {}
  std::vector<std::string> registered() const;

 protected:
  fw::Result<void> register_scheme_impl(const std::string& scheme) override;
  std::vector<std::string> start_arguments_impl() const override { return start_arguments_; }

 private:
  std::vector<std::string> start_arguments_;
  mutable std::mutex mutex_;
  std::vector<std::string> registered_;
};

class HeadlessSingleInstance final : public fw::SingleInstanceFacility {
 public:
  explicit HeadlessSingleInstance(fw::SecondInstanceCallback callback)
      : SingleInstanceFacility(std::move(callback)) {}
};

class HeadlessOpener final : public fw::OpenerFacility {
 public:
  explicit HeadlessOpener(fw::OpenerOptions options) : OpenerFacility(options) {}
  std::vector<std::string> opened() const;

 protected:
  fw::Result<void> open_url_impl(const std::string& url,
                                 const std::optional<std::string>& with) override;
  fw::Result<void> reveal_item_in_dir_impl(const std::string& path) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// The headless platform. The child-process facility comes from the caller (tests use the real
// POSIX one); facilities made here stay reachable for the test through the accessors.
class HeadlessPlatform final : public fw::Platform {
 public:
  using ChildProcessMaker = std::function<std::unique_ptr<fw::ChildProcessFacility>()>;
  explicit HeadlessPlatform(ChildProcessMaker child_process_maker);

  std::shared_ptr<fw::Runtime> runtime() override { return runtime_; }
  std::unique_ptr<fw::SingleInstanceFacility> single_instance(
      const std::string& identifier, fw::SecondInstanceCallback callback) override;
  std::unique_ptr<fw::DeepLinkFacility> deep_link() override;
  std::unique_ptr<fw::OpenerFacility> opener(fw::OpenerOptions options) override;
  std::unique_ptr<fw::ChildProcessFacility> child_process() override;
  std::unique_ptr<fw::ProcessControlFacility> process_control() override;
  std::unique_ptr<fw::DialogFacility> dialog() override;

  HeadlessRuntime& headless_runtime() { return *runtime_; }
  HeadlessDialog* dialogs() const { return dialog_; }
  HeadlessDeepLink* deep_links() const { return deep_link_; }
  HeadlessOpener* openers() const { return opener_; }
  // Called (after the Exit event) when the application relaunches itself.
  void on_relaunch(std::function<void()> callback) { on_relaunch_ = std::move(callback); }
  int relaunch_count() const { return relaunches_.load(); }

 private:
  std::shared_ptr<HeadlessRuntime> runtime_;
  ChildProcessMaker child_process_maker_;
  HeadlessDialog* dialog_ = nullptr;
  HeadlessDeepLink* deep_link_ = nullptr;
  HeadlessOpener* opener_ = nullptr;
  std::function<void()> on_relaunch_;
  std::atomic<int> relaunches_{0};
};

}  // namespace quillmoor::platform::headless
