// The page's calls: one script message with reply per call. Only the top frame's bridge knows the
// launch's nonce, and only a page of the app's own origin counts as local content; a call from
// any other document (a sub-frame, a remote page) reaches the router as remote content.
#include "framework/bridge.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
};

gboolean send_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->context, pending->text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

// Replies may come from any thread; WebKit is answered on the main thread.
fw::IpcReply reply_to(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto* pending = new PendingReply{reply, context, {}};
  return [pending](fw::IpcResponse response) {
    pending->text = fw::bridge::reply_text(response);
    g_main_context_invoke(nullptr, send_reply, pending);
  };
}

}  // namespace

void GtkWebWindow::on_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto answer = reply_to(reply, jsc_value_get_context(value));
  if (!view_ || !jsc_value_is_string(value)) {
    answer(fw::IpcResponse{false, "malformed IPC message"});
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);

  const char* uri = webkit_web_view_get_uri(view_);
  fw::InvokeOrigin origin;
  origin.url = uri ? uri : "";
  origin.local = runtime_.origin().contains(origin.url);
  std::uint64_t id = 0;
  auto request = fw::bridge::parse_request(message, runtime_.nonce(), std::move(origin), &id);
  if (!request) {
    answer(fw::IpcResponse{false, request.error()});
    return;
  }
  // Without the nonce the call did not come from the top frame's bridge.
  request->origin.top_frame = request->origin.local;
  deliver_ipc(std::move(request.value()), std::move(answer));
}

}  // namespace quillmoor::platform::gtk
