/*
 * Holds the platform-independent part of three facilities. Launch arguments, from this start or
 * from a second launch, pass through handle_arguments, which keeps an accepted link for
 * `get_current` and also emits it as an event. The process commands answer the page and then pass
 * the request on to the application.
 */
#include "framework/app.hpp"
#include "framework/deep_link.hpp"
#include "framework/process_control.hpp"
#include "framework/single_instance.hpp"
#include "framework/url.hpp"

namespace quillmoor::framework {

// ---- DeepLinkFacility ----

Result<void> DeepLinkFacility::initialize_impl(const AppHandle& app) {
  {
    std::lock_guard lock(mutex_);
    schemes_.clear();
    auto settings = app.context().config.plugins.find("deep-link");
    if (settings != app.context().config.plugins.end()) {
      // `value` returns a temporary; the const reference keeps it alive for the loop.
      const auto& desktop = settings->second.value("desktop", nlohmann::json::object());
      for (const auto& scheme : desktop.value("schemes", nlohmann::json::array())) {
        if (scheme.is_string()) schemes_.push_back(scheme.get<std::string>());
      }
    }
  }
  // The page asks for the links the application was started with (and the later ones since).
  app.router().add_facility_command("plugin:deep-link|get_current", [this](Invoke& invoke) {
    auto links = current();
    // The page gets null, not an empty array, when there is no link.
    invoke.resolve(links.empty() ? nlohmann::json() : nlohmann::json(links));
  });
  // Must follow the loading of the schemes, or no link would match, and come after the block
  // above, because handle_arguments takes the same mutex.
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
    // Released before the emit, so a listener that calls current() on this thread does not
    // deadlock.
    std::lock_guard lock(mutex_);
    if (std::find(schemes_.begin(), schemes_.end(), url->scheme) == schemes_.end()) return;
    // Replaces the earlier link, so at most one is kept.
    current_ = {args[1]};
  }
  (void)app.emit(kDeepLinkEvent, nlohmann::json::array({args[1]}).dump());
}

// ---- SingleInstanceFacility ----

void SingleInstanceFacility::deliver_second_launch(const AppHandle& app,
                                                   const std::vector<std::string>& args,
                                                   const std::string& cwd) {
  // Runs before the callback, which can therefore already read the new link through current().
  if (auto* deep_link = app.facility<DeepLinkFacility>()) deep_link->handle_arguments(app, args);
  if (callback_) callback_(app, args, cwd);
}

// ---- ProcessControlFacility ----

Result<void> ProcessControlFacility::initialize_impl(const AppHandle& app) {
  app.router().add_facility_command("plugin:process|restart", [](Invoke& invoke) {
    // Answered first, since the restart takes the page down with the application.
    invoke.resolve(nullptr);
    invoke.app().request_restart();
  });
  app.router().add_facility_command("plugin:process|exit", [](Invoke& invoke) {
    auto code = invoke.arg<std::int32_t>("code");
    invoke.resolve(nullptr);
    // A missing or unreadable code exits with 0.
    invoke.app().exit(code ? code.value() : 0);
  });
  return success();
}

namespace {
class RelaunchingProcessControl final : public ProcessControlFacility {
 public:
  // `relaunch` must hold a callable: invoking an empty std::function throws.
  explicit RelaunchingProcessControl(std::function<Result<void>()> relaunch)
      : relaunch_(std::move(relaunch)) {}

 protected:
  Result<void> relaunch_impl() override { return relaunch_(); }

 private:
  std::function<Result<void>()> relaunch_;
};
}  // namespace

std::unique_ptr<ProcessControlFacility> make_process_control(
    std::function<Result<void>()> relaunch) {
  return std::make_unique<RelaunchingProcessControl>(std::move(relaunch));
}

}  // namespace quillmoor::framework
