/*
 * Gives pages two commands, one to open a URL and one to show files in their folder, and registers
 * both with the router at initialisation. Each command reads its arguments, rejects on the first
 * problem and resolves with null once the opener has succeeded. The optional page script turns
 * certain link clicks into the same URL command, so those clicks pass the same scope check.
 */
#include "framework/opener.hpp"

#include "framework/app.hpp"
#include "framework/scope.hpp"

namespace quillmoor::framework {
namespace {

constexpr const char* kPathsRejection =
    "invalid args `paths` for command `reveal_item_in_dir`: expected a list of paths";

void open_url_command(Invoke& invoke, OpenerFacility& opener) {
  auto url = invoke.arg<std::string>("url");
  if (!url) return invoke.reject(url.error());
  std::optional<std::string> with;
  const auto& args = invoke.arguments();
  // A `with` that is not a string is treated as absent and not as an error.
  if (auto found = args.find("with"); found != args.end() && found->is_string())
    with = found->get<std::string>();
  const auto& scope = invoke.authorization().global_scope;
  // Without a global scope nothing may be opened. The check comes before the opener is called and
  // includes the requested `with`.
  if (!scope || !url_in_scope(*scope, url.value(), with))
    return invoke.reject("Not allowed to open url " + url.value());
  auto opened = opener.open_url(url.value(), with);
  if (!opened) return invoke.reject(opened.error());
  invoke.resolve(nullptr);
}

void reveal_item_in_dir_command(Invoke& invoke, OpenerFacility& opener) {
  auto paths = invoke.arg<nlohmann::json>("paths");
  if (!paths) return invoke.reject(paths.error());
  if (!paths.value().is_array() || paths.value().empty()) return invoke.reject(kPathsRejection);
  // All entries are checked before the first is shown, so a list like ["/a", 5] is rejected
  // without showing "/a".
  for (const auto& path : paths.value())
    if (!path.is_string()) return invoke.reject(kPathsRejection);
  for (const auto& path : paths.value()) {
    auto shown = opener.reveal_item_in_dir(path.get<std::string>());
    // Stops at the first failure; items already shown stay shown although the call is rejected.
    if (!shown) return invoke.reject(shown.error());
  }
  invoke.resolve(nullptr);
}

}  // namespace

Result<void> OpenerFacility::initialize_impl(const AppHandle& app) {
  // The handlers capture this facility by pointer, so it must outlive their use by the router.
  app.router().add_facility_command("plugin:opener|open_url",
                                    [this](Invoke& invoke) { open_url_command(invoke, *this); });
  app.router().add_facility_command("plugin:opener|reveal_item_in_dir", [this](Invoke& invoke) {
    reveal_item_in_dir_command(invoke, *this);
  });
  return success();
}

std::vector<std::string> OpenerFacility::page_scripts_impl() const {
  if (!options_.open_links_on_click) return {};
  // Primary-button clicks without Meta/Alt on a _blank link (or any link with Ctrl/Shift) whose
  // scheme is http(s), mailto or tel open in the system's handler instead of the page.
  return {R"JS((function () {
  if (window !== window.top) return;
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(function (node) { return node instanceof HTMLAnchorElement; });
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    const url = new URL(link.href);
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    window.__QUILLMOOR__ && window.__QUILLMOOR__.invoke("plugin:opener|open_url", { url: url.toString() });
  });
})();
)JS"};
}

}  // namespace quillmoor::framework
