/*
 * Answers questions about field names and kinds from two constant tables and one fixed test. A
 * metadata key is looked up to learn which field it sets and what kind of value to expect; a field
 * name is looked up separately to learn whether it is structural. The two lookups take different
 * names, so a key and the field it sets must not be mixed up. Nothing here changes at run time,
 * and no call depends on another.
 */
#include "layer/field_table.hpp"

namespace usd {
namespace {

// Each row gives the key, the field it sets and the kind of value. Key and field often agree but
// needn't: "inherits" sets "inheritPaths" and "variants" sets "variantSelection". Two keys may
// share a field, as "doc" and "documentation" do. The lookup returns the first row that matches,
// so a repeated key further down would have no effect.
constexpr KnownField kKnownFields[] = {
    {"doc", fields::kDocumentation, FieldKind::String},
    {"documentation", fields::kDocumentation, FieldKind::String},
    {"comment", fields::kComment, FieldKind::String},
    {"defaultPrim", "defaultPrim", FieldKind::Token},
    {"upAxis", "upAxis", FieldKind::Token},
    {"metersPerUnit", "metersPerUnit", FieldKind::Double},
    {"kilogramsPerUnit", "kilogramsPerUnit", FieldKind::Double},
    {"timeCodesPerSecond", "timeCodesPerSecond", FieldKind::Double},
    {"framesPerSecond", "framesPerSecond", FieldKind::Double},
    {"startTimeCode", "startTimeCode", FieldKind::Double},
    {"endTimeCode", "endTimeCode", FieldKind::Double},
    {"framePrecision", "framePrecision", FieldKind::Int},
    {"owner", "owner", FieldKind::String},
    {"sessionOwner", "sessionOwner", FieldKind::String},
    {"customLayerData", "customLayerData", FieldKind::Dictionary},
    {"expressionVariables", "expressionVariables", FieldKind::Dictionary},
    {"colorConfiguration", "colorConfiguration", FieldKind::Asset},
    {"colorManagementSystem", "colorManagementSystem", FieldKind::Token},
    {"subLayers", fields::kSubLayers, FieldKind::SubLayers},
    {"kind", "kind", FieldKind::Token},
    {"active", "active", FieldKind::Bool},
    {"hidden", "hidden", FieldKind::Bool},
    {"instanceable", "instanceable", FieldKind::Bool},
    {"customData", "customData", FieldKind::Dictionary},
    {"assetInfo", "assetInfo", FieldKind::Dictionary},
    {"sdrMetadata", "sdrMetadata", FieldKind::Dictionary},
    {"clips", "clips", FieldKind::Dictionary},
    {"prefixSubstitutions", "prefixSubstitutions", FieldKind::Dictionary},
    {"suffixSubstitutions", "suffixSubstitutions", FieldKind::Dictionary},
    {"apiSchemas", "apiSchemas", FieldKind::TokenListOp},
    {"references", fields::kReferences, FieldKind::References},
    {"payload", fields::kPayload, FieldKind::Payloads},
    {"inherits", fields::kInherits, FieldKind::PathListOp},
    {"specializes", fields::kSpecializes, FieldKind::PathListOp},
    {"variantSets", fields::kVariantSetNames, FieldKind::StringListOp},
    {"variants", fields::kVariantSelection, FieldKind::VariantSelection},
    {"displayName", "displayName", FieldKind::String},
    {"displayGroup", "displayGroup", FieldKind::String},
    {"symmetryFunction", "symmetryFunction", FieldKind::Token},
    {"permission", "permission", FieldKind::Permission},
    {"specifier", fields::kSpecifier, FieldKind::Specifier},
    {"interpolation", "interpolation", FieldKind::Token},
    {"elementSize", "elementSize", FieldKind::Int},
    {"colorSpace", "colorSpace", FieldKind::Token},
    {"renderType", "renderType", FieldKind::Token},
    {"allowedTokens", "allowedTokens", FieldKind::TokenArray},
    {"connectionPaths", fields::kConnectionPaths, FieldKind::PathListOp},
    {"targetPaths", fields::kTargetPaths, FieldKind::PathListOp},
    {"inactiveIds", "inactiveIds", FieldKind::Int64ListOp},
};

// These are field names, not metadata keys: "inheritPaths" is found here, "inherits" is not. A
// field may stand in both tables, as "variantSetNames" does, which the key "variantSets" sets.
constexpr std::string_view kStructuralFields[] = {
    fields::kPrimChildren,    fields::kProperties,       fields::kVariantSetChildren,
    fields::kVariantChildren, fields::kVariantSelection, fields::kVariantSetNames,
    fields::kTypeName,        fields::kDefault,          fields::kTimeSamples,
    fields::kSubLayerOffsets, fields::kInherits,         fields::kCustom,
    fields::kVariability,     fields::kPrimOrder,        fields::kPropertyOrder,
};

}  // namespace

// Compares the exact text, case included, row by row. The result points into the constant table,
// so it stays valid for the whole run and the caller must not free it. A key without a row gives
// null, which callers have to test before reading the kind.
const KnownField* knownField(std::string_view key) {
  for (const KnownField& f : kKnownFields)
    if (f.key == key) return &f;
  return nullptr;
}

bool isStructuralField(std::string_view field) {
  for (std::string_view f : kStructuralFields)
    if (f == field) return true;
  return false;
}

// References and payloads count as list operations although their kinds lack the suffix.
// Dictionaries, token arrays, sublayers and variant selections don't. A newly added kind gives
// false until it is named here.
bool isListOpKind(FieldKind k) {
  return k == FieldKind::TokenListOp || k == FieldKind::StringListOp ||
         k == FieldKind::PathListOp || k == FieldKind::Int64ListOp || k == FieldKind::References ||
         k == FieldKind::Payloads;
}

}  // namespace usd
