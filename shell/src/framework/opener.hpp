#pragma once

#include <optional>
#include <string>

#include "framework/facility.hpp"

namespace quillmoor::framework {

struct OpenerOptions {
  bool open_links_on_click = true;  // page clicks on external links open in the default browser
};

// The opener ("opener"). The front registers the page's `open_url` (within the link scope) and
// `reveal_item_in_dir`; a backend hands links and files to the system.
class OpenerFacility : public Facility {
 public:
  Result<void> open_url(const std::string& url,
                        const std::optional<std::string>& with = std::nullopt) {
    return open_url_impl(url, with);
  }
  Result<void> reveal_item_in_dir(const std::string& path) { return reveal_item_in_dir_impl(path); }
  const OpenerOptions& options() const { return options_; }

 protected:
  explicit OpenerFacility(OpenerOptions options) : Facility("opener"), options_(options) {}
  Result<void> initialize_impl(const AppHandle& app) override;  // registers the page's commands
  // The link-click script when `open_links_on_click` (it calls "plugin:opener|open_url").
  std::vector<std::string> page_scripts_impl() const override;
  virtual Result<void> open_url_impl(const std::string& url,
                                     const std::optional<std::string>& with) = 0;
  virtual Result<void> reveal_item_in_dir_impl(const std::string& path) = 0;

 private:
  OpenerOptions options_;
};

}  // namespace quillmoor::framework
