/*
 * Carries the application from assembly to process exit. Builder collects facilities and hooks,
 * and build() moves them into one shared AppCore, to which App and the AppHandle copies refer.
 * App::run_return() posts AppCore::start() and runs the runtime's loop; start() creates the
 * windows, calls the setup hook and announces readiness. AppHandle::exit() and the loss of the
 * last window both lead to request_exit(), which a callback may refuse and which otherwise ends
 * the loop. Work from other threads reaches the core as posted tasks.
 */
#include "framework/app.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app_core.hpp"
#include "framework/bridge.hpp"
#include "framework/log.hpp"
#include "framework/process_control.hpp"

namespace quillmoor::framework {
namespace {
constexpr const char* kFrameworkLog = "framework";

// Logged, and said on standard error for whoever started the program.
void report_failure(const std::string& what) {
  log::error(kFrameworkLog, "{}", what);
  log::flush();
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
}
}  // namespace

// ---- AppCore ----

AppCore::AppCore(std::shared_ptr<Runtime> runtime_in, Context context_in)
    : runtime(std::move(runtime_in)),
      context(std::move(context_in)),
      paths(runtime, context.config.identifier),
      bus([this](const std::string& label, const Event& event) {
        deliver_to_pages(label, event);
      }) {
  router.set_access_control(context.access_control);
}

// The script is built on the calling thread, but the window map is walked only inside the posted
// task. An empty label addresses every window. A failed eval is ignored, so the remaining windows
// still get the event.
void AppCore::deliver_to_pages(const std::string& label, const Event& event) {
  // A weak pointer, so a queued event does not keep the core alive; if the core is gone, the task
  // does nothing.
  std::weak_ptr<AppCore> weak = weak_from_this();
  runtime->post([weak, label, script = bridge::event_script(event.name, event.payload)] {
    auto core = weak.lock();
    if (!core) return;
    for (auto& [window_label, window] : core->windows) {
      if (label.empty() || label == window_label) (void)window->eval(script);
    }
  });
}

// Ends a failed start with exit code 1. Unlike request_exit() it sends no exit request, so no
// callback can hold it back.
void AppCore::fail(const std::string& what) {
  report_failure(what);
  if (exiting) return;
  exiting = true;
  exit_code = 1;
  RunEvent exit_event = ExitEvent{};
  if (run_callback) run_callback(handle(), exit_event);
  runtime->quit();
}

void AppCore::start() {
  WebviewSetup setup;
  setup.host = this;
  setup.assets = context.assets;
  setup.app_scheme = context.config.app_scheme;
  setup.app_identifier = context.config.identifier;
  setup.product_name = context.config.product_name;
  setup.version = context.config.version;
  setup.security_policy = context.config.security_policy;
  setup.icon = context.default_window_icon;
  for (Facility* facility : facility_list) {
    for (auto& script : facility->page_scripts()) setup.page_scripts.push_back(std::move(script));
  }
  for (const auto& record : context.config.windows) {
    if (!record.create) continue;
    auto window = runtime->create_window(record, setup);
    if (!window)
      return fail(fmt::format("failed to create window {}: {}", record.label, window.error()));
    // Stored before the setup hook runs, so the hook can find its windows through get_window().
    windows[record.label] = window.value();
  }
  if (setup_hook) {
    auto result = setup_hook(handle());
    if (!result) return fail(fmt::format("failed to set up quillmoor desktop: {}", result.error()));
  }
  RunEvent ready = ReadyEvent{};
  // The setup hook may already have called exit(), which takes effect at once on the main thread;
  // then no ready event follows.
  if (run_callback && !exiting) run_callback(handle(), ready);
}

// No code means 0, and 3 stays 3. kRestartExitCode sets `restart` and leaves 0 as the exit code. A
// refused request changes nothing, so a later one starts afresh.
void AppCore::request_exit(std::optional<std::int32_t> code) {
  if (exiting) return;
  RunEvent request = ExitRequestedEvent{code, PreventHandle{}};
  if (run_callback) run_callback(handle(), request);
  if (std::get<ExitRequestedEvent>(request).prevent.prevented()) return;
  // Set before the windows go: destroyed() would otherwise answer the loss of the last one with a
  // second exit request.
  exiting = true;
  restart = code == kRestartExitCode;
  exit_code = restart ? 0 : code.value_or(0);
  RunEvent exit_event = ExitEvent{};
  if (run_callback) run_callback(handle(), exit_event);
  // Iterates over a copy because destroyed() erases from `windows`, which would invalidate the
  // iterator if a window reports back during destroy().
  auto remaining = windows;
  for (auto& [label, window] : remaining) (void)window->destroy();
  runtime->quit();
}

// True means the window must stay open. An unknown label or an absent hook gives false.
bool AppCore::close_requested(const std::string& label) {
  auto found = windows.find(label);
  if (found == windows.end()) return false;
  CloseRequestedEvent event{PreventHandle{}};
  // The hook receives a copy of the event, so reading the verdict from the original relies on
  // PreventHandle copies sharing their state.
  if (window_hook) window_hook(handle(), *found->second, WindowEvent{event});
  return event.prevent.prevented();
}

void AppCore::window_event(const std::string& label, const WindowEvent& event) {
  auto found = windows.find(label);
  if (found != windows.end() && window_hook) window_hook(handle(), *found->second, event);
}

void AppCore::destroyed(const std::string& label) {
  windows.erase(label);
  // This request can be refused as well, and the application then runs on without windows.
  if (windows.empty() && !exiting) request_exit(std::nullopt);
}

void AppCore::ipc(IpcRequest request, IpcReply reply) {
  router.route(handle(), std::move(request), std::move(reply));
}

// ---- AppHandle ----

const StateRegistry& AppHandle::states() const { return core_->states; }
const std::vector<Facility*>& AppHandle::facilities() const { return core_->facility_list; }
const Context& AppHandle::context() const { return core_->context; }
const PathResolver& AppHandle::path() const { return core_->paths; }
EventBus& AppHandle::events() const { return core_->bus; }
IpcRouter& AppHandle::router() const { return core_->router; }
ResourceTable& AppHandle::resources() const { return core_->resources; }

void AppHandle::missing_state(const char* type_name) {
  std::fprintf(stderr, "state not managed: %s\n", type_name);
  std::abort();
}

// The facility is listed only after initialize() succeeds, so it cannot find itself in the list
// during that call. On failure it is destroyed when this method returns.
Result<void> AppHandle::register_facility(std::unique_ptr<Facility> facility) const {
  auto initialized = facility->initialize(*this);
  if (!initialized) return initialized;
  // Taken before the move below empties the pointer. The list holds plain pointers;
  // `owned_facilities` keeps the objects alive.
  core_->facility_list.push_back(facility.get());
  core_->owned_facilities.push_back(std::move(facility));
  return success();
}

std::shared_ptr<Window> AppHandle::get_window(std::string_view label) const {
  auto found = core_->windows.find(std::string(label));
  return found == core_->windows.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> AppHandle::windows() const {
  std::vector<std::shared_ptr<Window>> result;
  for (auto& [label, window] : core_->windows) result.push_back(window);
  return result;
}

// On the main thread the task runs before this returns, so the caller must not hold a lock that
// the task needs.
void AppHandle::run_on_main_thread(Task task) const {
  if (core_->runtime->on_main_thread()) {
    task();
  } else {
    core_->runtime->post(std::move(task));
  }
}

void AppHandle::exit(std::int32_t code) const {
  // Outside run_return()'s loop nothing would carry out a posted request, so the process ends
  // here. _Exit skips the usual cleanup, hence the explicit flushes.
  if (!core_->running.load()) {
    log::flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  // The task holds the core itself, since this handle may be gone by the time it runs.
  auto core = core_;
  run_on_main_thread([core, code] { core->request_exit(code); });
}

void AppHandle::request_restart() const { exit(kRestartExitCode); }

// ---- App ----

int App::run_return(RunEventCallback callback) {
  core_->run_callback = std::move(callback);
  core_->running.store(true);
  auto core = core_;
  // Posted rather than called, so that start() runs inside the loop.
  core_->runtime->post([core] { core->start(); });
  auto ran = core_->runtime->run();
  core_->running.store(false);
  if (!ran) {
    report_failure(ran.error());  // nothing was shown, so this is the only word the user gets
    return 1;
  }
  // Relaunching waits until the loop has ended. If it fails, that is only logged and the exit code
  // stays the same.
  if (core_->restart) {
    if (auto* control = handle().facility<ProcessControlFacility>()) {
      if (auto relaunched = control->relaunch(); !relaunched)
        log::error(kFrameworkLog, "failed to restart the application: {}", relaunched.error());
    } else {
      log::error(kFrameworkLog, "failed to restart the application: no process control");
    }
  }
  return core_->exit_code;
}

// Does not return: _Exit ends the process without running destructors, so the log and the standard
// streams are flushed first.
void App::run(RunEventCallback callback) {
  int code = run_return(std::move(callback));
  log::flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

// ---- Builder ----

Builder::Builder(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
  window_hook_ = std::move(hook);
  return *this;
}

namespace {
void add_framework_commands(AppCore& core) {
  std::weak_ptr<AppCore> weak = core.weak_from_this();
  core.router.add_facility_command("plugin:event|emit", [](Invoke& invoke) {
    auto event = invoke.arg<std::string>("event");
    if (!event) return invoke.reject(event.error());
    // A body that is not JSON, or has no "payload", sends null as the payload.
    auto body = std::get_if<nlohmann::json>(&invoke.body());
    nlohmann::json payload =
        body && body->contains("payload") ? (*body)["payload"] : nlohmann::json();
    (void)invoke.app().emit(event.value(), payload.dump());
    invoke.resolve(nullptr);
  });
  // Page listeners live in the page; registering them needs no shell state.
  static std::atomic<std::uint64_t> next_listener{1};
  // The counter is shared by all windows and atomic; the first listener gets 1, the next 2.
  core.router.add_facility_command("plugin:event|listen",
                                   [](Invoke& invoke) { invoke.resolve(next_listener++); });
  core.router.add_facility_command("plugin:event|unlisten",
                                   [](Invoke& invoke) { invoke.resolve(nullptr); });
  core.router.add_facility_command("plugin:app|name", [](Invoke& invoke) {
    invoke.resolve(invoke.app().context().package_info.name);
  });
  core.router.add_facility_command("plugin:app|version", [](Invoke& invoke) {
    invoke.resolve(invoke.app().context().package_info.version);
  });
  core.router.add_facility_command("plugin:app|identifier", [](Invoke& invoke) {
    invoke.resolve(invoke.app().context().config.identifier);
  });
  core.router.add_facility_command("plugin:resources|close", [](Invoke& invoke) {
    auto rid = invoke.arg<std::uint32_t>("rid");
    if (!rid) return invoke.reject(rid.error());
    // Closing a handle that is already gone is harmless, as in the page's own cleanup paths.
    (void)invoke.app().resources().close(rid.value());
    invoke.resolve(nullptr);
  });
  // Focuses the window the call came from; no label is read from the arguments.
  core.router.add_facility_command("plugin:window|set_focus", [](Invoke& invoke) {
    auto window = invoke.app().get_window(invoke.origin().window_label);
    if (!window) return invoke.reject("window not found");
    auto focused = window->set_focus();
    if (!focused) return invoke.reject(focused.error());
    invoke.resolve(nullptr);
  });
}
}  // namespace

// Moves the builder's contents out, so a builder serves for one build. State, hooks and framework
// commands are in place before the facilities initialize, in the order they were added. The first
// failure ends the build with its error.
Result<App> Builder::build(Context context) {
  auto core = std::make_shared<AppCore>(runtime_, std::move(context));
  core->states = std::move(states_);
  core->router.set_command_handler(std::move(handler_));
  core->setup_hook = std::move(setup_);
  core->window_hook = std::move(window_hook_);
  add_framework_commands(*core);
  AppHandle handle(core);
  for (auto& facility : facilities_) {
    auto initialized = handle.register_facility(std::move(facility));
    if (!initialized) return make_error(initialized.error());
  }
  facilities_.clear();
  return App(core);
}

}  // namespace quillmoor::framework
