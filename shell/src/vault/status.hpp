#pragma once

#include <string>
#include <utility>

namespace quillmoor::vault {

// Done, or an error text for the caller to pass on unchanged.
class [[nodiscard]] Status {
 public:
  static Status done() { return Status{}; }
  static Status failure(std::string message) { return Status{std::move(message)}; }

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // The error text; empty when ok().
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_{true}, error_{std::move(message)} {}

  bool failed_ = false;
  std::string error_;
};

}  // namespace quillmoor::vault
