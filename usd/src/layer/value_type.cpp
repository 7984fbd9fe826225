/*
 * Translates between attribute type names and the scalar kind, shape or text kind they stand for.
 * lookupValueType tries whole names first, then the patterns for matrices, quaternions, plain
 * vectors and role vectors, and gives nothing for a name that fits none. numbersTypeName goes the
 * other way from the stored numbers alone, which do not record a role: "color3f" is read as three
 * floats and named "float3" again.
 */
#include "layer/value_type.hpp"

#include <array>

namespace usd {
namespace {

struct Suffix {
  char letter;
  Scalar scalar;
};
constexpr std::array<Suffix, 3> kFloatSuffixes{
    {{'h', Scalar::Half}, {'f', Scalar::Float}, {'d', Scalar::Double}}};

// Shared by quaternion and role names, the two patterns that end in a precision letter.
std::optional<Scalar> scalarFromSuffix(char c) {
  for (auto s : kFloatSuffixes)
    if (s.letter == c) return s.scalar;
  return std::nullopt;
}

// Everything other than '2' and '3' becomes Vec4, so callers check the digit first.
Shape vecShape(char n) { return n == '2' ? Shape::Vec2 : n == '3' ? Shape::Vec3 : Shape::Vec4; }

}  // namespace

// These spellings match the scalars table in lookupValueType, so a name given here is looked up as
// the same kind. A change to one needs the same change in the other.
const char* scalarName(Scalar scalar) {
  switch (scalar) {
    case Scalar::Bool:
      return "bool";
    case Scalar::UChar:
      return "uchar";
    case Scalar::Int:
      return "int";
    case Scalar::UInt:
      return "uint";
    case Scalar::Int64:
      return "int64";
    case Scalar::UInt64:
      return "uint64";
    case Scalar::Half:
      return "half";
    case Scalar::Float:
      return "float";
    case Scalar::Double:
      return "double";
    case Scalar::TimeCode:
      return "timecode";
  }
  return "double";
}

const char* textKindName(TextKind kind) {
  switch (kind) {
    case TextKind::String:
      return "string";
    case TextKind::Token:
      return "token";
    case TextKind::Asset:
      return "asset";
  }
  return "string";
}

// Names must match in full and in case. Array brackets are not understood, so "token[]" finds
// nothing and callers take them off first.
std::optional<ValueType> lookupValueType(std::string_view name) {
  using K = ValueType::Kind;
  static const std::array<std::pair<std::string_view, Scalar>, 10> scalars{{
      {"bool", Scalar::Bool},
      {"uchar", Scalar::UChar},
      {"int", Scalar::Int},
      {"uint", Scalar::UInt},
      {"int64", Scalar::Int64},
      {"uint64", Scalar::UInt64},
      {"half", Scalar::Half},
      {"float", Scalar::Float},
      {"double", Scalar::Double},
      {"timecode", Scalar::TimeCode},
  }};
  for (auto [n, s] : scalars)
    if (name == n) return ValueType{K::Numbers, s, Shape::Scalar};
  // The empty braces only fill the places of scalar and shape, which carry no meaning for texts.
  if (name == "string") return ValueType{K::Text, {}, {}, TextKind::String};
  if (name == "token") return ValueType{K::Text, {}, {}, TextKind::Token};
  if (name == "asset") return ValueType{K::Text, {}, {}, TextKind::Asset};
  if (name == "opaque" || name == "group") return ValueType{K::Opaque};
  if (name == "dictionary") return ValueType{K::Dictionary};
  if (name == "pathExpression") return ValueType{K::PathExpression};
  // Gives the same type as "matrix4d", so numbersTypeName writes it back under that name.
  if (name == "frame4d") return ValueType{K::Numbers, Scalar::Double, Shape::Mat4};
  // The length is tested first, which keeps the indexes 6 and 7 in range. "matrix3d" has '3' at 6
  // and 'd' at 7 and becomes Mat3.
  if (name.size() == 8 && name.substr(0, 6) == "matrix" && name[7] == 'd' && name[6] >= '2' &&
      name[6] <= '4') {
    Shape s = name[6] == '2' ? Shape::Mat2 : name[6] == '3' ? Shape::Mat3 : Shape::Mat4;
    return ValueType{K::Numbers, Scalar::Double, s};
  }
  if (name.size() == 5 && name.substr(0, 4) == "quat") {
    if (auto s = scalarFromSuffix(name[4])) return ValueType{K::Numbers, *s, Shape::Quat};
    // No later pattern accepts a five-letter name starting with "quat", so the search can end
    // here.
    return std::nullopt;
  }
  // Vectors: base name, a dimension, and for the float kinds a suffix.
  static const std::array<std::string_view, 4> plain{"half", "float", "double", "int"};
  for (std::string_view base : plain) {
    // Exactly one character may follow the base name: "float3" passes with n = '3' and becomes
    // Float and Vec3, while "half5" is turned down by the digit check. "int64" never gets this
    // far, as the scalars table has taken it.
    if (name.size() == base.size() + 1 && name.substr(0, base.size()) == base) {
      char n = name.back();
      if (n < '2' || n > '4') return std::nullopt;
      Scalar s = base == "half"    ? Scalar::Half
                 : base == "float" ? Scalar::Float
                 : base == "int"   ? Scalar::Int
                                   : Scalar::Double;
      return ValueType{K::Numbers, s, vecShape(n)};
    }
  }
  struct Role {
    std::string_view name;
    // The digits the role allows; a role with a single dimension has 0 in the second place.
    char dims[2];
  };
  static const std::array<Role, 5> roles{{{"point", {'3', 0}},
                                          {"normal", {'3', 0}},
                                          {"vector", {'3', 0}},
                                          {"color", {'3', '4'}},
                                          {"texCoord", {'2', '3'}}}};
  for (const Role& r : roles) {
    // Two characters follow a role, the dimension and the precision letter. In "texCoord2f" the
    // role takes 8 characters, '2' stands at index 8 and 'f' at the end, which gives Float and
    // Vec2.
    if (name.size() == r.name.size() + 2 && name.substr(0, r.name.size()) == r.name) {
      char n = name[r.name.size()];
      if (n != r.dims[0] && n != r.dims[1]) return std::nullopt;
      auto s = scalarFromSuffix(name.back());
      if (!s) return std::nullopt;
      return ValueType{K::Numbers, *s, vecShape(n)};
    }
  }
  return std::nullopt;
}

std::string numbersTypeName(const Numbers& n) {
  std::string name;
  // Used for quaternions only; kinds other than Half and Float fall to 'd'.
  char suffix = n.scalar == Scalar::Half ? 'h' : n.scalar == Scalar::Float ? 'f' : 'd';
  switch (n.shape) {
    case Shape::Scalar:
      name = scalarName(n.scalar);
      break;
    case Shape::Vec2:
    case Shape::Vec3:
    case Shape::Vec4:
      name = scalarName(n.scalar);
      // Vector counts run from 2 to 4, so adding one to '0' always yields a single digit.
      name += static_cast<char>('0' + componentCount(n.shape));
      break;
    // Matrix names do not depend on the scalar kind, just as lookupValueType makes every matrix
    // from Double.
    case Shape::Mat2:
      name = "matrix2d";
      break;
    case Shape::Mat3:
      name = "matrix3d";
      break;
    case Shape::Mat4:
      name = "matrix4d";
      break;
    case Shape::Quat:
      name = std::string("quat") + suffix;
      break;
  }
  if (n.array) name += "[]";
  return name;
}

}  // namespace usd
