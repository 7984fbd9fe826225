#pragma once
// Attribute values as the extractor uses them: numbers of any stored kind as one element type,
// viewed in place when the kinds agree and converted otherwise.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "compose/stage.hpp"

namespace usd {

template <class T>
class NumberArray {
 public:
  NumberArray() = default;
  NumberArray(NumberArray&&) = default;
  NumberArray& operator=(NumberArray&&) = default;

  // All components of the numbers; nothing unless their shape is `shape` (Scalar: any shape).
  static NumberArray of(const Numbers& n) {
    NumberArray a;
    std::visit(
        [&](const auto& d) {
          using S = typename std::decay_t<decltype(d)>::value_type;
          if constexpr (std::is_same_v<S, T>) {
            a.items_ = std::span<const T>(d);
          } else {
            a.owned_.reserve(d.size());
            for (S v : d) a.owned_.push_back(convert(v));
            a.items_ = std::span<const T>(a.owned_);
          }
        },
        n.data);
    return a;
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T operator[](size_t i) const { return items_[i]; }
  std::span<const T> items() const { return items_; }

 private:
  template <class S>
  static T convert(S v) {
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<S>) {
      // Out of range (or not a number) becomes -1, which no index or count accepts.
      return v >= static_cast<S>(std::numeric_limits<T>::min()) &&
                     v <= static_cast<S>(std::numeric_limits<T>::max())
                 ? static_cast<T>(v)
                 : T(-1);
    } else if constexpr (std::is_integral_v<T> && std::is_integral_v<S>) {
      return std::in_range<T>(v) ? static_cast<T>(v) : T(-1);
    } else {
      return static_cast<T>(v);
    }
  }
  std::span<const T> items_;
  std::vector<T> owned_;
};

// The numbers of a value when it holds numbers of that shape (any shape for Shape::Scalar).
inline const Numbers* numbersOf(const ResolvedValue& v, std::optional<Shape> shape = {}) {
  const Numbers* n = v ? v.value->get<Numbers>() : nullptr;
  if (!n || (shape && n->shape != *shape)) return nullptr;
  return n;
}

template <class T>
NumberArray<T> arrayOf(const ResolvedValue& v, std::optional<Shape> shape = {}) {
  const Numbers* n = numbersOf(v, shape);
  return n ? NumberArray<T>::of(*n) : NumberArray<T>();
}

inline std::optional<double> scalarOf(const ResolvedValue& v) {
  return v ? numberOf(*v.value) : std::nullopt;
}

// The first element's components, when the value holds at least `count` of them.
inline std::optional<std::vector<double>> tupleOf(const ResolvedValue& v, size_t count) {
  const Numbers* n = numbersOf(v);
  if (!n || n->size() < count) return std::nullopt;
  std::vector<double> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = n->at(i);
  return out;
}

inline const std::string* tokenOf(const ResolvedValue& v) { return v ? textOf(*v.value) : nullptr; }

}  // namespace usd
