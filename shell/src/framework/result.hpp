/*
 * Carries either a value or an error text as a return value. A function returns its value or
 * make_error(...), both of which convert implicitly, and the caller tests the result before
 * reading either side.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillmoor::framework {

// An error travelling as a value: a text for the caller, never an exception across a boundary.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // The alternative is chosen by position, and ok() relies on it: index 0 is the value, 1 the
  // error.
  Result(T value) : content_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : content_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return content_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Throws std::bad_variant_access when the result holds an error.
  T& value() & { return std::get<0>(content_); }
  const T& value() const& { return std::get<0>(content_); }
  // Moves out of a temporary result, which move-only values need.
  T&& value() && { return std::get<0>(std::move(content_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const std::string& error() const { return std::get<1>(content_).message; }

 private:
  std::variant<T, Error> content_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Call only after a failure: on success the optional is empty and must not be dereferenced.
  const std::string& error() const { return error_->message; }

 private:
  std::optional<Error> error_;
};

inline Result<void> success() { return {}; }

}  // namespace quillmoor::framework
