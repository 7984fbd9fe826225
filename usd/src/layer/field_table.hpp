#pragma once
// The fields of the scene description model: their names, and for metadata the kind of value each
// holds, which the text form leaves unsaid.
#include <string_view>

namespace usd {

namespace fields {
inline constexpr const char* kPrimChildren = "primChildren";
inline constexpr const char* kProperties = "properties";
inline constexpr const char* kVariantSetChildren = "variantSetChildren";
inline constexpr const char* kVariantChildren = "variantChildren";
inline constexpr const char* kVariantSelection = "variantSelection";
inline constexpr const char* kVariantSetNames = "variantSetNames";
inline constexpr const char* kSpecifier = "specifier";
inline constexpr const char* kTypeName = "typeName";
inline constexpr const char* kDefault = "default";
inline constexpr const char* kTimeSamples = "timeSamples";
inline constexpr const char* kSubLayers = "subLayers";
inline constexpr const char* kSubLayerOffsets = "subLayerOffsets";
inline constexpr const char* kReferences = "references";
inline constexpr const char* kPayload = "payload";
inline constexpr const char* kInherits = "inheritPaths";
inline constexpr const char* kSpecializes = "specializes";
inline constexpr const char* kTargetPaths = "targetPaths";
inline constexpr const char* kConnectionPaths = "connectionPaths";
inline constexpr const char* kCustom = "custom";
inline constexpr const char* kVariability = "variability";
inline constexpr const char* kDocumentation = "documentation";
inline constexpr const char* kComment = "comment";
inline constexpr const char* kPrimOrder = "primOrder";
inline constexpr const char* kPropertyOrder = "propertyOrder";
}  // namespace fields

// What a metadata field holds.
enum class FieldKind {
  Token,
  String,
  Double,
  Bool,
  Int,
  Dictionary,
  TokenListOp,
  StringListOp,
  PathListOp,
  Int64ListOp,
  References,
  Payloads,
  VariantSelection,
  SubLayers,
  TokenArray,
  Asset,
  Specifier,
  Permission,
};

struct KnownField {
  std::string_view key;    // as metadata names it
  std::string_view field;  // the field it sets
  FieldKind kind;
};

// The known metadata field of that key, or null.
const KnownField* knownField(std::string_view key);
bool isListOpKind(FieldKind kind);
// Whether a field is the layer's own structure (children, order, values, property kinds), which
// the text form spells in its own syntax and never as a metadata name.
bool isStructuralField(std::string_view field);

}  // namespace usd
