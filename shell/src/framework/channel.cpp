/*
 * Sends native messages to a channel object in the page and recovers such a channel from a
 * command's arguments. The id ties both directions together.
 */
#include "framework/channel.hpp"

#include <string_view>

#include "framework/bridge.hpp"

namespace quillmoor::framework {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

// The text is serialized on the calling thread, but the window is looked up on the main thread,
// when the task runs. If it has gone by then, the message is dropped.
void Channel::send(const nlohmann::json& message) const {
  auto text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  app_.run_on_main_thread(
      [app = app_, label = window_label_, script = bridge::channel_script(id_, text)] {
        if (auto window = app.get_window(label)) (void)window->eval(script);
      });
}

std::optional<Channel> channel_argument(const Invoke& invoke, const char* key) {
  const auto& args = invoke.arguments();
  auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  std::string_view text = found->get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  text.remove_prefix(kChannelPrefix.size());
  // Fifteen digits stay below 2^53, so the id can't overflow here and is exact as a JavaScript
  // number.
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return Channel(invoke.app(), invoke.origin().window_label, id);
}

}  // namespace quillmoor::framework
