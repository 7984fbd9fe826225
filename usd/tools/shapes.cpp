/*
 * Generates USD layers of a requested size, each growing in one dimension: the number of items or
 * the depth of nesting. Most makers assemble .usda text by repetition, one packs such texts into a
 * zip, and the last two build Layer objects directly for a binary writer. The result depends on
 * the size alone, so equal calls give equal layers.
 */
#include "shapes.hpp"

#include "layer/field_table.hpp"
#include "zip_writer.hpp"

namespace usd::tools::shapes {
namespace {

std::string repeat(std::string_view text, size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

constexpr const char* kHeader = "#usda 1.0\n";

}  // namespace

std::string wideAttributes(size_t count) {
  std::string out = std::string(kHeader) + "def \"Wide\" {\n";
  for (size_t i = 0; i < count; ++i) out += "  float a" + std::to_string(i) + " = 1\n";
  return out + "}\n";
}

std::string manySublayers(size_t count) {
  std::string out = std::string(kHeader) + "(\n  subLayers = [\n";
  for (size_t i = 0; i < count; ++i) out += "    @layers/l" + std::to_string(i) + ".usda@,\n";
  return out + "  ]\n)\n";
}

std::string manyMetadata(size_t count) {
  std::string out = std::string(kHeader) + "def \"Noted\" (\n";
  for (size_t i = 0; i < count; ++i) out += "  k" + std::to_string(i) + " = 1\n";
  return out + ") {}\n";
}

std::string descendingDictionary(size_t count) {
  std::string out = std::string(kHeader) + "(\n  customLayerData = {\n";
  // Testing before decrementing lets the unsigned index reach 0 without wrapping: a count of 3
  // writes k2, k1, k0, and 0 writes nothing.
  for (size_t i = count; i-- > 0;) out += "    int k" + std::to_string(i) + " = 1\n";
  return out + "  }\n)\n";
}

std::string nestedPrims(size_t levels) {
  return kHeader + repeat("def \"P\" {\n", levels) + repeat("}\n", levels);
}

std::string nestedDictionaries(size_t levels) {
  // The metadata parenthesis and the customLayerData brace use two levels, so 5 leaves three inner
  // dictionaries. Below 2 there is no room for a dictionary.
  if (levels < 2) return std::string(kHeader) + "(\n)\n";
  return std::string(kHeader) + "( customLayerData = {" + repeat(" dictionary d = {", levels - 2) +
         " int x = 1 " + repeat("}", levels - 2) + "} )\n";
}

std::string nestedVariants(size_t levels) {
  // The prim's body takes one level and each set with its variant two. An even total leaves one
  // over, filled by an empty variant set: 6 is 1 + 2 * 2 + 1.
  size_t sets = levels > 0 ? (levels - 1) / 2 : 0;
  return kHeader + std::string("def \"V\" {\n") + repeat("variantSet \"v\" = { \"x\" {\n", sets) +
         (levels > 1 && levels % 2 == 0 ? "variantSet \"v\" = {}\n" : "") + repeat("} }\n", sets) +
         "}\n";
}

std::string nestedReferenceData(size_t levels) {
  // The three levels taken off are the metadata, the layer offset and customData itself, so 5
  // gives two dictionaries. Sizes below 3 still produce those three.
  size_t inner = levels > 3 ? levels - 3 : 0;  // dictionaries inside the custom data
  return std::string(kHeader) + "def \"R\" (\n  prepend references = @a.usda@ (customData = {" +
         repeat(" dictionary d = {", inner) + " int x = 1 " + repeat("}", inner) +
         "})\n  append references = @b.usda@\n) {}\n";
}

std::string packagedSublayers(size_t count) {
  std::vector<ZipEntry> entries;
  std::string root = std::string(kHeader) + "(\n  subLayers = [\n";
  // Starts at 1 because the root counts as an entry: 3 means the root, l1 and l2. The root goes in
  // first, since a USD package opens its first file.
  for (size_t i = 1; i < count; ++i) root += "    @l" + std::to_string(i) + ".usda@,\n";
  entries.push_back({"root.usda", root + "  ]\n)\n"});
  for (size_t i = 1; i < count; ++i)
    entries.push_back({"l" + std::to_string(i) + ".usda", kHeader});
  // Past 65,535 entries only the zip64 records can count them.
  return writeZip(entries, {.zip64 = count > 0xffff});
}

Layer nestedDictionaryLayer(size_t depth) {
  Value value = Dictionary{{DictEntry{"x", doubleValue(1)}}};
  // Wraps from the inside out, the innermost dictionary being the first level; 3 wraps twice.
  for (size_t i = 1; i < depth; ++i) value = Dictionary{{DictEntry{"d", std::move(value)}}};
  Layer layer;
  layer.specAt(Path::root(), SpecType::PseudoRoot).set("customLayerData", std::move(value));
  return layer;
}

Layer deepPathLayer(size_t depth) {
  Layer layer;
  Path p = Path::root();
  layer.specAt(p, SpecType::PseudoRoot);
  // Just the path grows here. The root and the deepest prim get specs, the ancestors between them
  // none.
  for (size_t i = 0; i < depth; ++i) p = p.child("P");
  layer.specAt(p, SpecType::Prim).set(fields::kSpecifier, Specifier::Def);
  return layer;
}

}  // namespace usd::tools::shapes
