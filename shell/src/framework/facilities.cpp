#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/child_process.hpp"
#include "framework/deep_link.hpp"
#include "framework/opener.hpp"
#include "framework/process_control.hpp"
#include "framework/single_instance.hpp"
#include "framework/url.hpp"

namespace quillmoor::framework {
namespace {
std::string optional_number(const std::optional<std::int32_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}
}  // namespace

std::string debug_text(const TerminatedPayload& payload) {
  return fmt::format("TerminatedPayload {{ code: {}, signal: {} }}", optional_number(payload.code),
                     optional_number(payload.signal));
}

// ---- CommandEvents ----

void CommandEvents::push(CommandEvent event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
  }
  ready_.notify_one();
}

void CommandEvents::add_producer() {
  std::lock_guard lock(mutex_);
  ++producers_;
}

void CommandEvents::producer_done() {
  {
    std::lock_guard lock(mutex_);
    --producers_;
  }
  ready_.notify_all();
}

std::optional<CommandEvent> CommandEvents::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty() || producers_ <= 0; });
  if (queue_.empty()) return std::nullopt;
  CommandEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

// ---- DeepLinkFacility ----

Result<void> DeepLinkFacility::initialize_impl(const AppHandle& app) {
  {
    std::lock_guard lock(mutex_);
    schemes_.clear();
    auto settings = app.context().config.plugins.find("deep-link");
    if (settings != app.context().config.plugins.end()) {
      const auto& desktop = settings->second.value("desktop", nlohmann::json::object());
      for (const auto& scheme : desktop.value("schemes", nlohmann::json::array())) {
        if (scheme.is_string()) schemes_.push_back(scheme.get<std::string>());
      }
    }
  }
  handle_arguments(app, start_arguments_impl());
  return success();
}

std::vector<std::string> DeepLinkFacility::schemes() const {
  std::lock_guard lock(mutex_);
  return schemes_;
}

std::vector<std::string> DeepLinkFacility::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLinkFacility::handle_arguments(const AppHandle& app,
                                        const std::vector<std::string>& args) {
  if (args.size() != 2) return;
  auto url = parse_url(args[1]);
  if (!url) return;
  {
    std::lock_guard lock(mutex_);
    if (std::find(schemes_.begin(), schemes_.end(), url->scheme) == schemes_.end()) return;
    current_ = {args[1]};
  }
  (void)app.emit(kDeepLinkEvent, nlohmann::json::array({args[1]}).dump());
}

// ---- SingleInstanceFacility ----

void SingleInstanceFacility::deliver_second_launch(const AppHandle& app,
                                                   const std::vector<std::string>& args,
                                                   const std::string& cwd) {
  if (auto* deep_link = app.facility<DeepLinkFacility>()) deep_link->handle_arguments(app, args);
  if (callback_) callback_(app, args, cwd);
}

// ---- OpenerFacility ----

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

// ---- ProcessControlFacility ----

Result<void> ProcessControlFacility::initialize_impl(const AppHandle& app) {
  app.router().add_facility_command("plugin:process|restart", [](Invoke& invoke) {
    invoke.resolve(nullptr);
    invoke.app().request_restart();
  });
  app.router().add_facility_command("plugin:process|exit", [](Invoke& invoke) {
    auto code = invoke.arg<std::int32_t>("code");
    invoke.resolve(nullptr);
    invoke.app().exit(code ? code.value() : 0);
  });
  return success();
}

}  // namespace quillmoor::framework
