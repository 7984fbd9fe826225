/*
 * Builds the permission catalogue, a map from an area key such as "core:window" to that area's
 * default set and permissions. The raw data is the table returned by areas().
 * permission_catalogue() walks it, derives an allow and a deny permission from each command, then
 * adds the area's extra rows. Commands are spelled with underscores and permission identifiers
 * with hyphens, and hyphenated() is the bridge between the two. Separately, area_name() and
 * command_key() turn an area and a command into a "plugin:" key. No state is kept: each call
 * builds its result afresh.
 */
#include "permissions.hpp"

#include <algorithm>

namespace quillmoor::manifest {

namespace {

// One area as written down: its commands, the members of its default set, and the rows that do
// not follow the allow/deny pair of each command.
struct AreaSpec {
  // Full area key, including any "core:" prefix. It becomes the catalogue key unchanged; the
  // prefix is dropped only by area_name().
  const char* key;
  // Spelled with underscores. Each entry yields two permissions, so an area with an empty list,
  // such as "core", has only its default set.
  std::vector<std::string> commands;
  // Permission identifiers, not command names: "allow-set-icon", never "set_icon". They are copied
  // as written and not checked against the generated permissions, so a misspelled one goes into
  // the catalogue unnoticed.
  std::vector<std::string> default_members;
  // Added after the generated pairs. An identifier here must differ from the generated ones,
  // because emplace on a standard map leaves an existing entry untouched and the extra row would
  // be lost.
  std::vector<Permission> extra;
};

// Takes its argument by value, so the caller keeps the original spelling: "set_icon_as_template"
// gives "set-icon-as-template" while the command list still holds the underscores. A name without
// underscores comes back as it was.
std::string hyphenated(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Despite the name it also makes deny rows: pass an empty first list and put the commands in the
// second. The identifier need not match the command. "allow-ask" and "allow-confirm" both carry
// the command `message`, and "deny-ask" names the same command as "deny-message".
Permission allowing(const std::string& identifier, std::vector<std::string> allow,
                    std::vector<std::string> deny = {}) {
  Permission permission;
  permission.identifier = identifier;
  permission.commands_allow = std::move(allow);
  permission.commands_deny = std::move(deny);
  return permission;
}

// Adding a command here creates its permission pair but does not put it in the default set; that
// takes a second entry among the default members. In "core:app", for example, `exit` gets
// "allow-exit" and "deny-exit", and neither is a default member.
std::vector<AreaSpec> areas() {
  // The six lists named before the table belong to areas whose default set covers the whole list,
  // for example 22 commands and 22 members for the menu. A command added to one of them needs its
  // "allow-" identifier among the members too if that is to stay so.
  const std::vector<std::string> menu = {"append",
                                         "create_default",
                                         "get",
                                         "insert",
                                         "is_checked",
                                         "is_enabled",
                                         "items",
                                         "new",
                                         "popup",
                                         "prepend",
                                         "remove",
                                         "remove_at",
                                         "set_accelerator",
                                         "set_as_app_menu",
                                         "set_as_help_menu_for_nsapp",
                                         "set_as_window_menu",
                                         "set_as_windows_menu_for_nsapp",
                                         "set_checked",
                                         "set_enabled",
                                         "set_icon",
                                         "set_text",
                                         "text"};
  const std::vector<std::string> path = {"basename", "dirname",   "extname", "is_absolute",
                                         "join",     "normalize", "resolve", "resolve_directory"};
  const std::vector<std::string> tray = {"get_by_id",
                                         "new",
                                         "remove_by_id",
                                         "set_icon",
                                         "set_icon_as_template",
                                         "set_icon_with_as_template",
                                         "set_menu",
                                         "set_show_menu_on_left_click",
                                         "set_temp_dir_path",
                                         "set_title",
                                         "set_tooltip",
                                         "set_visible"};
  const std::vector<std::string> image = {"from_bytes", "from_path", "new", "rgba", "size"};
  const std::vector<std::string> event = {"emit", "emit_to", "listen", "unlisten"};
  // `download_and_install` is a command of its own. "deny-install" therefore lists only `install`
  // and does not name the combined command, which has "deny-download-and-install".
  const std::vector<std::string> updater = {"check", "download", "download_and_install", "install"};

  // This row names no command and carries only a scope of URL patterns. In the opener's default
  // set it stands beside "allow-open-url", which names the command.
  Permission default_urls;
  default_urls.identifier = "allow-default-urls";
  // The double braces make each entry a JSON object, {"url": "mailto:*"}. With single braces
  // nlohmann::json would build the array ["url", "mailto:*"] instead.
  default_urls.scope_allow = std::vector<nlohmann::json>{
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};

  // The "core" row refers to the default sets of the nine "core:" areas by full name, while the
  // other rows list identifiers of their own area. A new "core:" area must be added to that first
  // row to become part of the core defaults. Areas without the prefix, such as "dialog", are not
  // reached through it.
  return {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"},
       {}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
        "fetch_data_store_identifiers", "framework_version", "identifier", "name",
        "register_listener", "remove_listener", "remove_data_store", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "version"},
       {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"},
       {}},
      {"core:event", event, {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}, {}},
      {"core:image",
       image,
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"},
       {}},
      {"core:menu",
       menu,
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"},
       {}},
      {"core:path",
       path,
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"},
       {}},
      {"core:resources", {"close"}, {"allow-close"}, {}},
      {"core:tray",
       tray,
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-show-menu-on-left-click"},
       {}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"},
       {}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_fullscreen_on_monitor",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"},
       {}},
      {"deep-link",
       {"get_current", "is_registered", "register", "unregister"},
       {"allow-get-current"},
       {}},
      {"dialog",
       {"message", "open", "save"},
       {"allow-message", "allow-save", "allow-open"},
       // A question and a confirmation are message dialogs too.
       {allowing("allow-ask", {"message"}), allowing("allow-confirm", {"message"}),
        allowing("deny-ask", {}, {"message"}), allowing("deny-confirm", {}, {"message"})}},
      {"log", {"log"}, {"allow-log"}, {}},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
       {default_urls}},
      {"process", {"exit", "restart"}, {"allow-exit", "allow-restart"}, {}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}, {}},
      {"updater",
       updater,
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"},
       {}},
  };
}

}  // namespace

// "core:window" becomes "window". "deep-link" stays as it is, and so does "core", which lacks the
// colon.
std::string area_name(const std::string& area_key) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; 5
  // is the length of "core:".
  return area_key.rfind("core:", 0) == 0 ? area_key.substr(5) : area_key;
}

std::string command_key(const std::string& area_key, const std::string& command) {
  return "plugin:" + area_name(area_key) + "|" + command;
}

PermissionCatalogue permission_catalogue() {
  PermissionCatalogue catalogue;
  // The reference is not const because the extra rows are moved out below. That is fine here: the
  // table is a temporary that lives until the loop ends and is not read again.
  for (auto& area : areas()) {
    PermissionManifest manifest;
    // Set for each area, even when the loop over the commands runs zero times, as for "core".
    manifest.default_set = PermissionSet{"default", "", area.default_members};
    for (const auto& command : area.commands) {
      // Only the identifier is hyphenated; the permission keeps the command as written. `set_icon`
      // gives "allow-set-icon", allowing {"set_icon"}, and "deny-set-icon", denying {"set_icon"}.
      auto name = hyphenated(command);
      manifest.permissions.emplace("allow-" + name, allowing("allow-" + name, {command}));
      // The empty list holds the place of the allowed commands. Without it the command would land
      // there and the deny row would allow it.
      manifest.permissions.emplace("deny-" + name, allowing("deny-" + name, {}, {command}));
    }
    // The identifier serves as the key and is also part of the object being moved. A standard
    // map's pair builds its key before its value, so the key is copied while the identifier is
    // still intact.
    for (auto& permission : area.extra)
      manifest.permissions.emplace(permission.identifier, std::move(permission));
    // Area keys have to be unique in the table: emplace on a standard map would keep the first
    // manifest and drop a later one.
    catalogue.emplace(area.key, std::move(manifest));
  }
  return catalogue;
}

}  // namespace quillmoor::manifest
