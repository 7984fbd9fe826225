/*
 * Builds the script that gives a page its bridge, and translates between JSON text and the native
 * request and reply types. A call travels from the page's invoke through the posted message to
 * parse_request, and its outcome returns as reply_text, which settles the page's promise. Events
 * and channel messages go the other way, as small scripts to evaluate in the page.
 */
#include "framework/bridge.hpp"

#include <fmt/format.h>

#include "framework/random.hpp"

namespace quillmoor::framework::bridge {
namespace {

// JSON text of a string, also safe inside a script (no "</script>" or line separators break it).
std::string script_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true);
}

}  // namespace

Result<std::string> make_nonce() { return random_hex(16); }

// Doubled braces are fmt escapes for single ones. The post expression is inserted verbatim, so it
// must be valid JavaScript, whereas the nonce becomes a quoted literal kept inside the closure.
// Calls and channels draw ids from one counter. A channel passed in args is serialized by its
// toJSON as "__CHANNEL__:" plus its id, the form that channel_argument reads back. Dispatch walks
// a copy of the listener set, so handlers may add or remove listeners while it runs.
std::string page_script(std::string_view post_message_js, std::string_view nonce) {
  // Kept tiny: pending promises by id, page-local listeners, channels by id.
  return fmt::format(R"JS((function () {{
  if (window !== window.top || window.__QUILLMOOR__) return;
  const post = {post};
  const nonce = {nonce};
  const listeners = new Map();
  const channels = new Map();
  let nextId = 1;
  function invoke(cmd, args) {{
    const id = nextId++;
    const message = JSON.stringify({{ nonce, id, cmd, args: args === undefined ? {{}} : args }});
    return Promise.resolve(post(message)).then(function (text) {{
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.value;
    }});
  }}
  function listen(event, handler) {{
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return function () {{ const set = listeners.get(event); if (set) set.delete(handler); }};
  }}
  function emit(event, payload) {{
    return invoke("plugin:event|emit", {{ event, payload: payload === undefined ? null : payload }}).then(function () {{}});
  }}
  function channel(onmessage) {{
    const id = nextId++;
    const entry = {{ id, onmessage, toJSON: function () {{ return "__CHANNEL__:" + id; }} }};
    channels.set(id, entry);
    return entry;
  }}
  Object.defineProperty(window, "__QUILLMOOR__", {{
    value: Object.freeze({{
      invoke, listen, emit, channel,
      __dispatch: function (event, payload) {{
        const set = listeners.get(event);
        if (set) for (const handler of Array.from(set)) {{ try {{ handler(payload); }} catch (e) {{ console.error(e); }} }}
      }},
      __channel: function (id, message) {{ const entry = channels.get(id); if (entry) entry.onmessage(message); }},
    }}),
  }});
}})();
)JS",
                     fmt::arg("post", post_message_js), fmt::arg("nonce", script_string(nonce)));
}

Result<IpcRequest> parse_request(std::string_view text, std::string_view nonce, InvokeOrigin origin,
                                 std::uint64_t* id_out) {
  // The false argument turns off exceptions: bad JSON yields a discarded value that the next check
  // rejects.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return make_error("malformed IPC message");
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  // The id must be a non-negative integer, so -1, 1.5 and "1" are all refused.
  if (id == message.end() || !id->is_number_unsigned() || cmd == message.end() || !cmd->is_string())
    return make_error("malformed IPC message");
  // Stored as soon as it is known to be valid. On the error returns above, the caller's variable
  // keeps its old value.
  if (id_out != nullptr) *id_out = id->get<std::uint64_t>();
  auto sent_nonce = message.find("nonce");
  // A missing or different nonce doesn't fail the parse; the request goes on with its origin
  // marked as not local, which leaves the decision to whoever authorizes it.
  if (sent_nonce == message.end() || !sent_nonce->is_string() ||
      sent_nonce->get<std::string>() != nonce)
    origin.local = false;
  IpcRequest request;
  request.command = cmd->get<std::string>();
  auto args = message.find("args");
  request.body = args == message.end() ? nlohmann::json::object() : *args;
  request.origin = std::move(origin);
  return request;
}

std::string reply_text(const IpcResponse& response) {
  nlohmann::json reply = nlohmann::json::object();
  reply["ok"] = response.ok;
  reply["value"] = response.value;
  // Invalid UTF-8 in a value is replaced by U+FFFD; the default handler would throw instead.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The payload is pasted in as JavaScript source, so it must already be valid JSON. Empty becomes
// null, because an empty argument would be a syntax error. The leading test makes the script do
// nothing in a page without the bridge.
std::string event_script(std::string_view event, std::string_view payload_json) {
  return fmt::format("window.__QUILLMOOR__ && window.__QUILLMOOR__.__dispatch({}, {});",
                     script_string(event),
                     payload_json.empty() ? std::string_view("null") : payload_json);
}

std::string channel_script(std::uint64_t channel_id, std::string_view payload_json) {
  return fmt::format("window.__QUILLMOOR__ && window.__QUILLMOOR__.__channel({}, {});", channel_id,
                     payload_json.empty() ? std::string_view("null") : payload_json);
}

}  // namespace quillmoor::framework::bridge
