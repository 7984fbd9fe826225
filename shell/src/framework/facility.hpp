#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace quillmoor::framework {

class AppHandle;

// A platform facility (plug-in). Facilities are registered on the builder and initialise in
// registration order when the application is built.
class Facility {
 public:
  virtual ~Facility() = default;
  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;

  // The facility's name, which is also its area in command keys ("plugin:<name>|<command>").
  const std::string& name() const { return name_; }

  // Called once by the framework, in registration order, while the application is built.
  Result<void> initialize(const AppHandle& app) { return initialize_impl(app); }

  // Scripts the facility needs in the page, injected at document start into the top frame.
  std::vector<std::string> page_scripts() const { return page_scripts_impl(); }

 protected:
  explicit Facility(std::string name) : name_(std::move(name)) {}
  virtual Result<void> initialize_impl(const AppHandle&) { return success(); }
  virtual std::vector<std::string> page_scripts_impl() const { return {}; }

 private:
  std::string name_;
};

}  // namespace quillmoor::framework
