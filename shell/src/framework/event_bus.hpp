#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace quillmoor::framework {

// An event as listeners see it: its name and its payload as JSON text.
struct Event {
  std::string name;
  std::string payload;
};

using EventListener = std::function<void(const Event&)>;
using ListenerId = std::uint64_t;

// The event bus: emit to the page (every window, or one) and to native listeners.
// Native listeners run synchronously on the emitting thread; page delivery hops to the main thread.
class EventBus {
 public:
  // Delivers an event into the pages: `window_label` empty means every window.
  using PageSink = std::function<void(const std::string& window_label, const Event&)>;
  explicit EventBus(PageSink page_sink);

  ListenerId listen(std::string event, EventListener listener);
  void unlisten(ListenerId id);

  // Payload is JSON text (already serialised, so member order is kept).
  Result<void> emit(std::string_view event, std::string payload_json);
  Result<void> emit_to(std::string_view window_label, std::string_view event,
                       std::string payload_json);

 private:
  void notify_native(const Event& event);

  struct Entry {
    ListenerId id;
    std::string event;
    EventListener listener;
  };
  PageSink page_sink_;
  std::mutex mutex_;
  std::vector<Entry> listeners_;
  ListenerId next_id_ = 1;
};

}  // namespace quillmoor::framework
