#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/context.hpp"
#include "framework/event_bus.hpp"
#include "framework/events.hpp"
#include "framework/facility.hpp"
#include "framework/ipc.hpp"
#include "framework/paths.hpp"
#include "framework/resources.hpp"
#include "framework/result.hpp"
#include "framework/runtime.hpp"
#include "framework/state.hpp"
#include "framework/window.hpp"

namespace quillmoor::framework {

class AppCore;

// A cheap, copyable handle on the running application. Any thread may hold one.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Managed state, by type. Aborts when the type was never registered (a programming error).
  template <class T>
  T& state() const {
    T* object = states().template find<T>();
    if (object == nullptr) missing_state(typeid(T).name());
    return *object;
  }
  template <class T>
  T* try_state() const {
    return states().template find<T>();
  }

  // A registered facility by its interface type, or null.
  template <class F>
  F* facility() const {
    for (Facility* each : facilities()) {
      if (auto* match = dynamic_cast<F*>(each)) return match;
    }
    return nullptr;
  }
  // Registers a facility on the running application (initialising it at once).
  Result<void> register_facility(std::unique_ptr<Facility> facility) const;

  const Context& context() const;
  const PathResolver& path() const;
  EventBus& events() const;
  IpcRouter& router() const;
  // The handles the page holds on shell-side objects (closed by "plugin:resources|close").
  ResourceTable& resources() const;

  // Emits to every window and every native listener.
  Result<void> emit(std::string_view event, std::string payload_json) const {
    return events().emit(event, std::move(payload_json));
  }
  ListenerId listen(std::string event, EventListener listener) const {
    return events().listen(std::move(event), std::move(listener));
  }

  std::shared_ptr<Window> get_window(std::string_view label) const;  // main thread
  std::vector<std::shared_ptr<Window>> windows() const;              // main thread

  // Thread-safe. Runs on the main thread (at once when already there).
  void run_on_main_thread(Task task) const;
  // Thread-safe. Raises an exit request with the code; when no hook prevents it the application
  // exits with it. When the loop no longer runs, the process ends with the code at once.
  void exit(std::int32_t code) const;
  // Thread-safe. An exit request with kRestartExitCode; after the Exit event the application is
  // started again (process control's relaunch) and this process ends.
  void request_restart() const;

  AppCore& core() const { return *core_; }

 private:
  const StateRegistry& states() const;
  const std::vector<Facility*>& facilities() const;
  [[noreturn]] static void missing_state(const char* type_name);

  std::shared_ptr<AppCore> core_;
};

using SetupHook = std::function<Result<void>(const AppHandle&)>;
using WindowEventHook = std::function<void(const AppHandle&, Window&, const WindowEvent&)>;
using RunEventCallback = std::function<void(const AppHandle&, RunEvent&)>;

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  AppHandle handle() const { return AppHandle(core_); }

  // Runs the event loop on the calling thread until the application exits; returns the exit
  // code (after relaunching when a restart was asked).
  int run_return(RunEventCallback callback);
  // As run_return, then ends the process with the code.
  [[noreturn]] void run(RunEventCallback callback);

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  explicit Builder(std::shared_ptr<Runtime> runtime);
  ~Builder();
  Builder(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Facility> facility);
  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    states_.manage<T>(std::move(object));
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);

  // Builds the application: facilities initialise here, in registration order.
  Result<App> build(Context context);

 private:
  std::shared_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  StateRegistry states_;
  CommandHandler handler_;
  SetupHook setup_;
  WindowEventHook window_hook_;
};

}  // namespace quillmoor::framework
