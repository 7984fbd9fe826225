/* The peer of the window benchmark: the least a GTK + WebKitGTK program does to show a page from
 * a custom scheme (one window, one view, one small page), with WebDriver automation allowed. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* Opens one window whose view loads a page held in memory, and runs until the window is destroyed
   or the view closes. The load request reaches the scheme handler through the web context that the
   view shares. An automation session gets that same view instead of a new one, through the file's
   one shared pointer, which is set before the main loop starts. */
static const char kPage[] =
    "<!doctype html><html><head><title>minimal</title></head>"
    "<body style=\"background:#0c0a1a;color:white\"><h1>Hello</h1></body></html>";

static WebKitWebView* view;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  /* The stream reads the static array in place, so no free function is given. The length leaves
     out the terminating NUL, and the request holds its own reference, so ours is dropped below. */
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static WebKitWebView* create_web_view(WebKitAutomationSession* session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                               gpointer data) {
  (void)context;
  (void)data;
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "minimal", serve, NULL, NULL);
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  /* The context can only be given at construction, and WebKit accepts a view for an automation
     session only if it was created with the automation flag. */
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "is-controlled-by-automation", TRUE, NULL));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, "minimal://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
