#pragma once
// Attribute type names ("point3f", "quath", "token[]" without the brackets) and what they hold.
#include <optional>
#include <string>
#include <string_view>

#include "layer/value.hpp"

namespace usd {

struct ValueType {
  enum class Kind { Numbers, Text, Opaque, Dictionary, PathExpression } kind = Kind::Numbers;
  Scalar scalar = Scalar::Double;
  Shape shape = Shape::Scalar;
  TextKind text = TextKind::String;
};

std::optional<ValueType> lookupValueType(std::string_view name);
// The role-free name of a numeric value's type, with "[]" for arrays: "float3[]", "quatd".
std::string numbersTypeName(const Numbers& numbers);
const char* scalarName(Scalar scalar);
const char* textKindName(TextKind kind);

}  // namespace usd
