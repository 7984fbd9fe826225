/*
 * Delivers each event to the page sink first, if there is one, and then to the native listeners
 * registered under its name, in registration order.
 */
#include "framework/event_bus.hpp"

#include <algorithm>

namespace quillmoor::framework {

EventBus::EventBus(PageSink page_sink) : page_sink_(std::move(page_sink)) {}

ListenerId EventBus::listen(std::string event, EventListener listener) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(listener)});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Entry& entry) { return entry.id == id; });
}

void EventBus::notify_native(const Event& event) {
  // Listeners are copied and called after the lock is released, so one may call listen or unlisten
  // without deadlock. One removed during delivery can still run for this event.
  std::vector<EventListener> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : listeners_) {
      if (entry.event == event.name) matching.push_back(entry.listener);
    }
  }
  for (auto& listener : matching) listener(event);
}

Result<void> EventBus::emit(std::string_view event, std::string payload_json) {
  Event record{std::string(event), std::move(payload_json)};
  if (page_sink_) page_sink_("", record);
  notify_native(record);
  return success();
}

Result<void> EventBus::emit_to(std::string_view window_label, std::string_view event,
                               std::string payload_json) {
  Event record{std::string(event), std::move(payload_json)};
  // The label narrows page delivery only; native listeners hear the event whichever window it was
  // for.
  if (page_sink_) page_sink_(std::string(window_label), record);
  notify_native(record);
  return success();
}

}  // namespace quillmoor::framework
