#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"

// The page side of the bridge, generated once per launch, and the messages that travel over it.
// The user script defines `window.__QUILLMOOR__` (invoke, listen, emit, channel) in the top frame.
namespace quillmoor::framework::bridge {

// `post_message_js` is a JavaScript expression evaluating to a function that takes the request
// text and returns a Promise of the reply text, e.g. for WebKit:
//   "(m) => window.webkit.messageHandlers.quillmoor.postMessage(m)"
// Request text: {"nonce":…,"id":n,"cmd":"…","args":{…}}. Reply text: {"ok":bool,"value":…}.
std::string page_script(std::string_view post_message_js, std::string_view nonce);

// A fresh per-launch nonce (hex) that the backend checks on every request, or the generator's
// error.
Result<std::string> make_nonce();

// Parses a request text from the page. The nonce must match; the origin is the backend's.
Result<IpcRequest> parse_request(std::string_view text, std::string_view nonce, InvokeOrigin origin,
                                 std::uint64_t* id_out);
std::string reply_text(const IpcResponse& response);

// Script that hands an event to the page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);
// Script that hands one message to a page channel (see Channel in app.hpp).
std::string channel_script(std::uint64_t channel_id, std::string_view payload_json);

}  // namespace quillmoor::framework::bridge
