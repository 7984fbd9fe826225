#pragma once
// How readers fail: a ReadError carries the text the caller shows; readers throw it internally and
// the module's boundary turns it into an error value.
#include <stdexcept>
#include <string>
#include <variant>

namespace usd {

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Texts of guarded limits begin with this.
inline constexpr const char* kLimitPrefix = "resource limit exceeded: ";

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  static Result failure(std::string error) { return Result(Error{std::move(error)}); }
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  struct Error {
    std::string text;
  };
  explicit Result(Error e) : v_(std::move(e)) {}
  std::variant<T, Error> v_;
};

}  // namespace usd
