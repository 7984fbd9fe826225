/*
 * Implements the platform interfaces in memory, so that a test can play the user, the page and the
 * operating system. Work from any thread enters HeadlessRuntime's queue and runs in order on the
 * thread that called run_impl; windows reach the application through that queue. The facilities
 * record what they were asked to do, and HeadlessDialog also holds the answer callbacks until the
 * test calls press or pick. Each object guards its records with its own mutex, and callbacks run
 * with that mutex released, so they may call back into the same object.
 */
#include "platform/headless/headless.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>

namespace quillmoor::platform::headless {

// ---- HeadlessRuntime ----

#ifdef _WIN32
// The loop waits on this event and on the thread's window messages at once: windows that live on
// the main thread (the single-instance guard's) are answered while no task runs.
HeadlessRuntime::HeadlessRuntime() : wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
HeadlessRuntime::~HeadlessRuntime() { CloseHandle(wake_event_); }
// The event resets itself when a wait consumes it. A signal sent just before the loop starts
// waiting is kept, so that wait returns at once.
void HeadlessRuntime::wake() { SetEvent(wake_event_); }
#else
HeadlessRuntime::HeadlessRuntime() = default;
HeadlessRuntime::~HeadlessRuntime() = default;
void HeadlessRuntime::wake() {}
#endif

void HeadlessRuntime::set_executable_path(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  executable_path_ = std::move(path);
}

void HeadlessRuntime::set_data_home(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  data_home_ = std::move(path);
}

// Tasks may be posted before the loop runs; they stay queued and are the first to run. The
// condition variable wakes the loop on POSIX, wake() on Windows.
void HeadlessRuntime::post_impl(fw::Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_all();
  wake();
}

bool HeadlessRuntime::on_main_thread_impl() const {
  std::lock_guard lock(mutex_);
  // The id alone is not enough: main_thread_ keeps its value after the loop has ended, so the
  // running flag must hold too.
  return running_.load() && std::this_thread::get_id() == main_thread_;
}

// Makes the calling thread the main thread until a quit. Starting clears an earlier quit request
// but keeps tasks already queued.
fw::Result<void> HeadlessRuntime::run_impl() {
  {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
    quit_ = false;
  }
  running_.store(true);
  ready_.notify_all();
  std::unique_lock lock(mutex_);
  while (!quit_) {
#ifdef _WIN32
    while (!quit_ && tasks_.empty()) {
      // Window procedures run from the dispatch below, and other threads need the mutex to post,
      // so it must not be held while waiting. A task posted in the gap after this unlock has set
      // the event, so the wait does not miss it.
      lock.unlock();
      MsgWaitForMultipleObjects(1, &wake_event_, FALSE, INFINITE, QS_ALLINPUT);
      MSG message;
      // Messages are drained completely because the wait reports only input that is new since the
      // last look; one left in the queue might not wake it again.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      lock.lock();
    }
#else
    ready_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
#endif
    // quit_ is read again before each task, so a quit asked by one task leaves the later ones in
    // the queue. With A, B and C queued and B quitting, C does not run.
    while (!quit_ && !tasks_.empty()) {
      fw::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      // The task runs unlocked because it may itself post, quit or create a window, and each of
      // those takes this mutex.
      lock.unlock();
      task();
      lock.lock();
    }
    ready_.notify_all();
  }
  running_.store(false);
  ready_.notify_all();
  return fw::success();
}

void HeadlessRuntime::quit_impl() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  ready_.notify_all();
  wake();
}

// The lambda may capture locals by reference because this frame stays until the task has finished.
// Do not call it on the main thread: the loop could not reach the task while this wait blocks it.
void HeadlessRuntime::call(const std::function<void()>& task) {
  std::promise<void> done;
  auto finished = done.get_future();
  post_impl([&] {
    task();
    done.set_value();
  });
  finished.wait();
}

// The queue is first in, first out, so the marker runs after everything posted earlier. Tasks that
// those tasks post in turn may land behind the marker and are not waited for. Like call(), it must
// not run on the main thread.
void HeadlessRuntime::settle() {
  std::promise<void> done;
  auto finished = done.get_future();
  post_impl([&] { done.set_value(); });
  finished.wait();
}

// Only weak references are kept, so a label gives null both when it was never used and when its
// window has been released.
std::shared_ptr<HeadlessWindow> HeadlessRuntime::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.lock();
}

fw::Result<std::shared_ptr<fw::Window>> HeadlessRuntime::create_window_impl(
    const fw::WindowRecord& record, const fw::WebviewSetup& setup) {
  auto window = std::make_shared<HeadlessWindow>(record, setup, *this);
  std::lock_guard lock(mutex_);
  // A second window with the same label takes over the entry; the earlier one can then no longer
  // be looked up here.
  windows_[record.label] = window;
  return std::shared_ptr<fw::Window>(window);
}

fw::Result<std::filesystem::path> HeadlessRuntime::executable_path_impl() const {
  std::lock_guard lock(mutex_);
  if (executable_path_) return *executable_path_;
#ifdef _WIN32
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // Zero means failure, and a length equal to the buffer size means the path was cut off.
  // Otherwise the length excludes the terminator, and the resize below drops the unused tail.
  if (length == 0 || length >= path.size())
    return fw::make_error("cannot determine the executable's path (error " +
                          std::to_string(GetLastError()) + ")");
  path.resize(length);
  return std::filesystem::path(path);
#else
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fw::make_error("cannot determine the executable's path: " + ec.message());
  return path;
#endif
}

// The first usable source wins: the path set by the test, LOCALAPPDATA on Windows, XDG_DATA_HOME,
// then HOME. With only HOME=/home/u set, the result is /home/u/.local/share.
fw::Result<std::filesystem::path> HeadlessRuntime::data_home_impl() const {
  std::lock_guard lock(mutex_);
  if (data_home_) return *data_home_;
#ifdef _WIN32
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0')
    return std::filesystem::path(local);
#endif
  // Only an absolute path counts; a relative value such as "data" falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
    return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return fw::make_error("no home folder");
}

// ---- HeadlessWindow ----

HeadlessWindow::HeadlessWindow(fw::WindowRecord record, fw::WebviewSetup setup,
                               HeadlessRuntime& runtime)
    : Window(record.label, *setup.host),
      record_(std::move(record)),
      setup_(std::move(setup)),
      runtime_(runtime) {}

// Blocks until the close handlers have run on the main thread, so a test can check their effect
// straight after.
void HeadlessWindow::request_close() {
  auto self = std::static_pointer_cast<HeadlessWindow>(shared_from_this());
  runtime_.call([self] { self->notify_close_requested(); });
}

// Returns at once; the future is filled when the application responds, which may be after the
// posted task has ended. The response callback therefore shares ownership of the promise, and the
// task holds the window alive until delivery.
std::future<fw::IpcResponse> HeadlessWindow::invoke(std::string command, fw::InvokeBody body,
                                                    bool local) {
  auto promise = std::make_shared<std::promise<fw::IpcResponse>>();
  auto result = promise->get_future();
  auto self = std::static_pointer_cast<HeadlessWindow>(shared_from_this());
  fw::IpcRequest request;
  request.command = std::move(command);
  request.body = std::move(body);
  request.origin.window_label = label();
  request.origin.webview_label = label();
  // The URL and the flag change together, so a remote call looks foreign by either one.
  request.origin.url = local ? "quillmoor-app://localhost/index.html" : "https://example.org/";
  request.origin.local = local;
  runtime_.post([self, request = std::move(request), promise]() mutable {
    self->deliver_ipc(std::move(request), [promise](fw::IpcResponse response) {
      promise->set_value(std::move(response));
    });
  });
  return result;
}

std::vector<std::string> HeadlessWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

bool HeadlessWindow::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}

int HeadlessWindow::focus_count() const {
  std::lock_guard lock(mutex_);
  return focus_count_;
}

void HeadlessWindow::minimize() {
  std::lock_guard lock(mutex_);
  minimized_ = true;
}

fw::Result<void> HeadlessWindow::eval_impl(std::string_view script) {
  std::lock_guard lock(mutex_);
  scripts_.emplace_back(script);
  return fw::success();
}

fw::Result<void> HeadlessWindow::unminimize_impl() {
  std::lock_guard lock(mutex_);
  minimized_ = false;
  return fw::success();
}

fw::Result<void> HeadlessWindow::set_focus_impl() {
  std::lock_guard lock(mutex_);
  ++focus_count_;
  return fw::success();
}

fw::Result<void> HeadlessWindow::destroy_impl() {
  // No lock is held here, so a handler may still query this window.
  notify_destroyed();
  return fw::success();
}

// ---- HeadlessDialog ----

std::vector<fw::MessageDialog> HeadlessDialog::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t HeadlessDialog::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void HeadlessDialog::fail_next(std::string error) {
  std::lock_guard lock(mutex_);
  fail_next_ = std::move(error);
}

std::vector<fw::FilePicker> HeadlessDialog::pickers() const {
  std::lock_guard lock(mutex_);
  return pickers_;
}

fw::Result<void> HeadlessDialog::show_message_impl(fw::MessageDialog dialog,
                                                   fw::MessageAnswer on_answer) {
  std::lock_guard lock(mutex_);
  // The prepared failure is used up by one call. That dialog is neither recorded as shown nor left
  // pending, so its answer callback is never called.
  if (fail_next_) {
    auto error = std::move(*fail_next_);
    fail_next_.reset();
    return fw::make_error(error);
  }
  shown_.push_back(std::move(dialog));
  pending_.push_back(std::move(on_answer));
  return fw::success();
}

fw::Result<void> HeadlessDialog::pick_files_impl(fw::FilePicker picker, fw::PickedFiles on_picked) {
  std::lock_guard lock(mutex_);
  pickers_.push_back(std::move(picker));
  pending_pickers_.push_back(std::move(on_picked));
  return fw::success();
}

// Does nothing when no dialog is pending. The callback leaves the queue under the lock but runs
// after it is released, so it may show another dialog.
void HeadlessDialog::press(std::optional<std::size_t> button) {
  fw::MessageAnswer on_answer;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    on_answer = std::move(pending_.front());
    pending_.pop_front();
  }
  std::thread dialog_thread([on_answer = std::move(on_answer), button] { on_answer(button); });
  dialog_thread.join();
}

// Unlike press, this runs the callback on the calling thread. An empty optional is passed on as it
// is, distinct from an empty list.
void HeadlessDialog::pick(std::optional<std::vector<std::string>> paths) {
  fw::PickedFiles on_picked;
  {
    std::lock_guard lock(mutex_);
    if (pending_pickers_.empty()) return;
    on_picked = std::move(pending_pickers_.front());
    pending_pickers_.pop_front();
  }
  on_picked(std::move(paths));
}

// ---- the other facilities ----

std::vector<std::string> HeadlessDeepLink::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

fw::Result<void> HeadlessDeepLink::register_scheme_impl(const std::string& scheme) {
  std::lock_guard lock(mutex_);
  registered_.push_back(scheme);
  return fw::success();
}

std::vector<std::string> HeadlessOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// URLs and revealed paths share one list, in call order; the requested program is not recorded.
fw::Result<void> HeadlessOpener::open_url_impl(const std::string& url,
                                               const std::optional<std::string>&) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return fw::success();
}

fw::Result<void> HeadlessOpener::reveal_item_in_dir_impl(const std::string& path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(path);
  return fw::success();
}

// ---- HeadlessPlatform ----

HeadlessPlatform::HeadlessPlatform(ChildProcessMaker child_process_maker)
    : runtime_(std::make_shared<HeadlessRuntime>()),
      child_process_maker_(std::move(child_process_maker)) {}

std::unique_ptr<fw::SingleInstanceFacility> HeadlessPlatform::single_instance(
    const std::string&, fw::SecondInstanceCallback callback) {
  return std::make_unique<HeadlessSingleInstance>(std::move(callback));
}

std::unique_ptr<fw::DeepLinkFacility> HeadlessPlatform::deep_link() {
  auto facility = std::make_unique<HeadlessDeepLink>();
  // The caller owns the facility and this is only a view of it, valid while the caller keeps it. A
  // second call makes the accessor point to the newer one; opener() and dialog() work the same
  // way.
  deep_link_ = facility.get();
  return facility;
}

std::unique_ptr<fw::OpenerFacility> HeadlessPlatform::opener(fw::OpenerOptions options) {
  auto facility = std::make_unique<HeadlessOpener>(options);
  opener_ = facility.get();
  return facility;
}

std::unique_ptr<fw::ChildProcessFacility> HeadlessPlatform::child_process() {
  return child_process_maker_();
}

std::unique_ptr<fw::ProcessControlFacility> HeadlessPlatform::process_control() {
  // The callback captures this platform, which must outlive the facility. The count rises before
  // on_relaunch_ runs, so that callback already sees the new number; nothing is actually restarted
  // here.
  return fw::make_process_control([this] {
    relaunches_.fetch_add(1);
    if (on_relaunch_) on_relaunch_();
    return fw::success();
  });
}

std::unique_ptr<fw::DialogFacility> HeadlessPlatform::dialog() {
  auto facility = std::make_unique<HeadlessDialog>();
  dialog_ = facility.get();
  return facility;
}

}  // namespace quillmoor::platform::headless
