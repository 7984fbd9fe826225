// The app's custom scheme: every request of "<scheme>://localhost/..." is answered from the
// embedded front end through the framework's asset protocol.
#include <libsoup/soup.h>

#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

// One per registered scheme, allocated by register_app_scheme and deleted by the destroy callback
// given there. The shared pointer keeps the assets alive for as long as WebKit can still call
// on_request.
struct SchemeData {
  std::shared_ptr<const fw::AssetProvider> assets;
};

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

void free_body(gpointer body) { delete static_cast<std::string*>(body); }

// The stream owns the decompressed body itself: an asset (the page's modules are megabytes) is
// not copied again for each request.
GBytes* take_body(std::string&& body) {
  // The string moves to the heap before its data pointer is taken, because the GBytes points into
  // that buffer. free_body deletes the string once the last reference to the bytes is gone.
  auto* owned = new std::string(std::move(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(), free_body, owned);
}

void finish(WebKitURISchemeRequest* request, fw::AssetResponse response) {
  // Read the size before the next line moves the body out of the response.
  const auto size = static_cast<gint64>(response.body.size());
  GBytes* bytes = take_body(std::move(response.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status),
                                        reason(response.status));
  webkit_uri_scheme_response_set_content_type(answer, response.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // These drop only this function's references; the answer and its stream hold their own until
  // WebKit has read the body.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<SchemeData*>(user_data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  // Only the host "localhost" is served; another host, an address that does not parse or a null
  // asset provider gets a plain 404.
  if (!uri || g_strcmp0(g_uri_get_host(uri), "localhost") != 0 || !data->assets) {
    if (uri) g_uri_unref(uri);
    finish(request, fw::AssetResponse{404, "text/plain", {}, "not found"});
    return;
  }
  // Copied, since the path returned by GLib belongs to `uri`, which is released next. It is still
  // percent-encoded.
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  finish(request, data->assets->serve(path.empty() ? std::string_view("/") : path));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppOrigin& origin,
                         std::shared_ptr<const fw::AssetProvider> assets) {
  const char* scheme = origin.scheme().c_str();
  webkit_web_context_register_uri_scheme(
      context, scheme, on_request, new SchemeData{std::move(assets)},
      [](gpointer data) { delete static_cast<SchemeData*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure makes WebKit treat the pages as a secure context, which some web APIs require;
  // CORS-enabled lets cross-origin requests to the scheme be made under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

bool AppOrigin::contains(std::string_view uri) const {
  return uri.starts_with(origin_) && (uri.size() == origin_.size() || uri[origin_.size()] == '/');
}

// A page that is already a full address is returned unchanged. Otherwise one leading slash is
// skipped, so "index.html" and "/index.html" both give "<origin>/index.html".
std::string AppOrigin::page_uri(const std::string& page) const {
  if (page.find("://") != std::string::npos) return page;
  std::string uri = origin_;
  uri.append("/");
  uri.append(page, page.starts_with("/") ? 1 : 0);
  return uri;
}

}  // namespace quillmoor::platform::gtk
