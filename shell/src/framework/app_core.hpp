/*
 * Holds the state that all copies of an AppHandle share through one shared_ptr, and serves as the
 * WindowHost that windows report to. Window events, close requests and page calls enter through
 * the overrides, while handles reach the bus, router and registries held here.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace quillmoor::framework {

// The running application behind every AppHandle. Window and loop bookkeeping is touched on the
// main thread only.
class AppCore final : public WindowHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::shared_ptr<Runtime> runtime, Context context);

  // Requires that a shared_ptr already owns this object: calling it from the constructor would
  // throw std::bad_weak_ptr.
  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Main thread.
  void start();
  void request_exit(std::optional<std::int32_t> code);

  // WindowHost (main thread).
  bool close_requested(const std::string& label) override;
  void window_event(const std::string& label, const WindowEvent& event) override;
  void destroyed(const std::string& label) override;
  void ipc(IpcRequest request, IpcReply reply) override;

  void deliver_to_pages(const std::string& label, const Event& event);
  void fail(const std::string& what);

  std::shared_ptr<Runtime> runtime;
  Context context;
  PathResolver paths;
  EventBus bus;
  IpcRouter router;
  ResourceTable resources;
  StateRegistry states;
  std::vector<std::unique_ptr<Facility>> owned_facilities;
  // Raw pointers that own nothing, so each facility must outlive its entry here.
  std::vector<Facility*> facility_list;
  SetupHook setup_hook;
  WindowEventHook window_hook;
  RunEventCallback run_callback;

  std::map<std::string, std::shared_ptr<Window>> windows;
  // Atomic, unlike the plain flags below, so it can be read off the main thread.
  std::atomic<bool> running{false};
  bool exiting = false;
  bool restart = false;
  int exit_code = 0;
};

}  // namespace quillmoor::framework
