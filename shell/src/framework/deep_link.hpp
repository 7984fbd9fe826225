#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/facility.hpp"

namespace quillmoor::framework {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The deep-link facility ("deep-link"). The front keeps the current links and applies the
// argument rule; the backend registers schemes with the operating system.
class DeepLinkFacility : public Facility {
 public:
  // Schemes come from the configuration's "deep-link" plug-in settings.
  Result<void> register_scheme(const std::string& scheme) { return register_scheme_impl(scheme); }
  std::vector<std::string> schemes() const;
  std::vector<std::string> current() const;
  // An argument list of a launch: exactly the program path and one URL of a configured scheme
  // makes that URL the current link and emits kDeepLinkEvent with a list of it.
  void handle_arguments(const AppHandle& app, const std::vector<std::string>& args);

 protected:
  DeepLinkFacility() : Facility("deep-link") {}
  Result<void> initialize_impl(const AppHandle& app) override;  // reads schemes, start arguments
  virtual Result<void> register_scheme_impl(const std::string& scheme) = 0;
  virtual std::vector<std::string> start_arguments_impl() const = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> schemes_;
  std::vector<std::string> current_;
};

}  // namespace quillmoor::framework
