/*
 * Turns a layer into text by walking its specs from the root: each prim's child and property name
 * lists lead to the next paths to look up. The free functions are the lower half, turning one
 * value, arc or list edit into text and giving back nothing when it has no written form. The
 * Writer class is the upper half: it nests the statements, appends them to one shared output
 * string, and records unwritable metadata, defaults and samples by path. Metadata is built as a
 * separate string first, because its parentheses are written only when it isn't empty.
 */
#include "layer_usda.hpp"

#include <cmath>
#include <cstdio>
#include <optional>

#include "layer/field_table.hpp"
#include "layer/value_type.hpp"
#include "usda_writer.hpp"

namespace usd::runtime {
namespace {

// Reads component `i` of the flat number store, not element `i`. The four integer types are
// printed from their own vectors, so a 64-bit value never passes through a double and loses
// digits.
std::string numberText(const Numbers& n, size_t i) {
  char text[40];
  if (auto* i32 = std::get_if<std::vector<int32_t>>(&n.data)) return std::to_string((*i32)[i]);
  if (auto* u32 = std::get_if<std::vector<uint32_t>>(&n.data)) return std::to_string((*u32)[i]);
  if (auto* i64 = std::get_if<std::vector<int64_t>>(&n.data)) return std::to_string((*i64)[i]);
  if (auto* u64 = std::get_if<std::vector<uint64_t>>(&n.data)) return std::to_string((*u64)[i]);
  double d = n.at(i);
  // Spelled out here because printf's own text for these values differs between platforms and can
  // carry a sign, as in "-nan".
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Enough digits that reading the text gives back the stored number.
  bool single = std::holds_alternative<std::vector<float>>(n.data);
  // The float 0.1 becomes 0.100000001 and the double 0.1 becomes 0.10000000000000001. The longest
  // "%.17g" result is 24 characters, so the buffer of 40 holds it.
  std::snprintf(text, sizeof text, single ? "%.9g" : "%.17g", d);
  return text;
}

// Writes one element whose first component is at `start`. The caller must make sure that a full
// element's worth of components follows, since nothing is checked here.
std::string elementText(const Numbers& n, size_t start) {
  unsigned per = componentCount(n.shape);
  if (per == 1) return numberText(n, start);
  std::string out = "(";
  if (n.shape == Shape::Quat) {  // stored (x, y, z, w), written (w, x, y, z)
    // The identity, stored as 0, 0, 0, 1, comes out as "(1, 0, 0, 0)".
    out += numberText(n, start + 3);
    for (size_t i = 0; i < 3; ++i) out += ", " + numberText(n, start + i);
    return out + ")";
  }
  // Zero rows means the shape is not a matrix, and the element falls through to the flat tuple at
  // the end.
  unsigned rows = n.shape == Shape::Mat2   ? 2
                  : n.shape == Shape::Mat3 ? 3
                  : n.shape == Shape::Mat4 ? 4
                                           : 0;
  if (rows) {
    // Matrices are stored row by row, so row 1, column 2 of a Mat3 is component 1 * 3 + 2 = 5. A
    // Mat2 holding 1, 0, 0, 1 is written "((1, 0), (0, 1))".
    for (unsigned r = 0; r < rows; ++r) {
      out += r ? ", (" : "(";
      for (unsigned c = 0; c < rows; ++c)
        out += (c ? ", " : "") + numberText(n, start + r * rows + c);
      out += ")";
    }
    return out + ")";
  }
  for (unsigned i = 0; i < per; ++i) out += (i ? ", " : "") + numberText(n, start + i);
  return out + ")";
}

std::optional<std::string> textItem(TextKind kind, const std::string& item) {
  if (kind != TextKind::Asset) return quoted(item);
  // Asset paths are written between @ signs without any escaping, so a path containing a newline
  // or the longer delimiter itself has no written form.
  if (item.find('\n') != std::string::npos || item.find("@@@") != std::string::npos)
    return std::nullopt;
  return item.find('@') == std::string::npos ? "@" + item + "@" : "@@@" + item + "@@@";
}

// Declared ahead because dictionaries hold values and values can be dictionaries, so the two
// functions call each other.
std::optional<std::string> dictionaryText(const Dictionary& d, const std::string& indent);

// Gives nothing for the value types it has no branch for, such as list edits and time samples,
// which have statements of their own. `indent` is that of the line the value starts on and matters
// only to dictionaries, which span several lines.
std::optional<std::string> valueText(const Value& value, const std::string& indent) {
  if (value.get<ValueBlock>()) return "None";
  if (const Numbers* n = value.get<Numbers>()) {
    unsigned per = componentCount(n->shape);
    // A single value must hold exactly one element. With fewer components elementText would read
    // past the end, and with more the rest would be lost.
    if (!n->array) return n->size() == per ? std::optional(elementText(*n, 0)) : std::nullopt;
    std::string out = "[";
    // The bound `i + per` keeps elementText inside the data: 7 numbers of width 3 give two tuples,
    // and the odd last number is not written.
    for (size_t i = 0; i + per <= n->size(); i += per) out += (i ? ", " : "") + elementText(*n, i);
    return out + "]";
  }
  if (const Texts* t = value.get<Texts>()) {
    // Without the array flag there are no brackets to hold zero or several items, so exactly one
    // is required.
    if (!t->array && t->items.size() != 1) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < t->items.size(); ++i) {
      auto item = textItem(t->kind, t->items[i]);
      if (!item) return std::nullopt;
      out += (i ? ", " : "") + *item;
    }
    return t->array ? "[" + out + "]" : out;
  }
  if (const Path* p = value.get<Path>()) return "<" + p->text() + ">";
  if (const Dictionary* d = value.get<Dictionary>()) return dictionaryText(*d, indent);
  return std::nullopt;
}

// The type word that each dictionary entry must declare. Blocks and paths have none, so a
// dictionary holding one can't be written even though valueText can write the value alone.
std::optional<std::string> dictionaryTypeName(const Value& value) {
  if (const Numbers* n = value.get<Numbers>()) return numbersTypeName(*n);
  if (const Texts* t = value.get<Texts>())
    return std::string(textKindName(t->kind)) + (t->array ? "[]" : "");
  if (value.get<Dictionary>()) return "dictionary";
  return std::nullopt;
}

// All or nothing: one entry that can't be written makes the whole dictionary, and any dictionary
// around it, unwritable. The closing brace lines up with `indent`, and entries sit four spaces
// deeper.
std::optional<std::string> dictionaryText(const Dictionary& d, const std::string& indent) {
  std::string out = "{\n";
  for (const DictEntry& e : d.entries) {
    auto type = dictionaryTypeName(e.value);
    auto text = valueText(e.value, indent + "    ");
    if (!type || !text) return std::nullopt;
    out += indent + "    " + *type + " " + quoted(e.key) + " = " + *text + "\n";
  }
  return out + indent + "}";
}

// The identity offset is left unwritten. An offset of 10 with scale 2 gives " (offset = 10; scale
// = 2)", with a leading space so that it can follow an arc or sublayer directly.
std::string offsetText(const LayerOffset& o) {
  if (o.offset == 0 && o.scale == 1) return "";
  Numbers n{Scalar::Double, Shape::Scalar, false, std::vector<double>{o.offset, o.scale}};
  return " (offset = " + numberText(n, 0) + "; scale = " + numberText(n, 1) + ")";
}

// listOpStatements picks one of these overloads by the list's item type. Those for strings and
// integers must stay declared above that template, because argument-dependent lookup does not
// search this namespace for standard or built-in types.
std::optional<std::string> itemText(const std::string& s) { return quoted(s); }
std::optional<std::string> itemText(const Path& p) { return "<" + p.text() + ">"; }
std::optional<std::string> itemText(int64_t i) { return std::to_string(i); }
// Joins the asset, the prim path and the offset, each optional. An arc into the same layer has no
// asset and is written as the path alone, while one with everything reads "@a.usd@</Root> (offset
// = 10; scale = 1)".
template <class Arc>
std::optional<std::string> arcText(const Arc& arc) {
  std::string out;
  if (!arc.assetPath.empty()) {
    auto asset = textItem(TextKind::Asset, arc.assetPath);
    if (!asset) return std::nullopt;
    out = *asset;
  }
  if (!arc.primPath.empty()) out += "<" + arc.primPath.text() + ">";
  return out + offsetText(arc.layerOffset);
}
std::optional<std::string> itemText(const Reference& r) {
  // The arc text has no place for custom data. Refusing the item makes the whole references field
  // count as left out, so the loss is reported.
  if (!r.customData.entries.empty()) return std::nullopt;
  return arcText(r);
}
std::optional<std::string> itemText(const Payload& p) { return arcText(p); }

// Each part of a list operation as a statement: the list-edit word (empty for an explicit list)
// and the list. Nothing when an item cannot be written.
template <class T>
std::optional<std::vector<std::pair<std::string, std::string>>> listOpStatements(
    const ListOp<T>& op) {
  std::vector<std::pair<std::string, std::string>> out;
  // `always` separates an explicit empty list, which is an opinion and is written "None", from an
  // empty edit, which says nothing and is skipped. False is returned only when an item can't be
  // written.
  auto list = [&](const char* word, const std::vector<T>& items, bool always) {
    if (items.empty() && !always) return true;
    if (items.empty()) {
      out.emplace_back(word, "None");
      return true;
    }
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
      auto item = itemText(items[i]);
      if (!item) return false;
      text += (i ? ", " : "") + *item;
    }
    out.emplace_back(word, text + "]");
    return true;
  };
  // An explicit list replaces everything, so the edit lists are ignored then. Otherwise each
  // non-empty edit becomes its own statement in this order. An edit with all lists empty succeeds
  // with no statements, which is different from failing.
  bool ok = op.isExplicit
                ? list("", op.explicitItems, true)
                : list("delete", op.deletedItems, false) && list("add", op.addedItems, false) &&
                      list("prepend", op.prependedItems, false) &&
                      list("append", op.appendedItems, false) &&
                      list("reorder", op.orderedItems, false);
  if (!ok) return std::nullopt;
  return out;
}

using Statements = std::vector<std::pair<std::string, std::string>>;

// Gives nothing also when the value holds some other type than `Op`.
template <class Op>
std::optional<Statements> listOpOf(const Value& value) {
  const Op* op = value.get<Op>();
  if (!op) return std::nullopt;
  return listOpStatements(*op);
}

// The metadata key of a field, where the text form names it otherwise.
std::string keyOf(const std::string& field) {
  if (field == fields::kVariantSelection) return "variants";
  if (field == fields::kVariantSetNames) return "variantSets";
  if (field == fields::kInherits) return "inherits";
  return field;
}

// A metadata field as statements (list-edit word, key and value); nothing when unknown or not
// writable.
std::optional<Statements> metadataStatements(const Spec& spec, const Field& f,
                                             const std::string& indent) {
  std::string key = keyOf(f.name);
  const KnownField* known = knownField(key);
  // The key must lead back to this same field, or the text would be read as another one. This
  // stops a field whose own name happens to equal the key of a different field.
  if (!known || known->field != f.name) return std::nullopt;
  const Value& v = f.value;
  auto one = [&](std::optional<std::string> text) -> std::optional<Statements> {
    if (!text) return std::nullopt;
    return Statements{{"", key + " = " + *text}};
  };
  // Only the text gets the key. The edit word stays apart because it must come before the key, as
  // in "prepend references = [...]".
  auto keyed = [&](std::optional<Statements> list) -> std::optional<Statements> {
    if (!list) return std::nullopt;
    for (auto& [word, text] : *list) text = key + " = " + text;
    return list;
  };
  switch (known->kind) {
    case FieldKind::Token:
    case FieldKind::String: {
      const std::string* text = textOf(v);
      return one(text ? std::optional(quoted(*text)) : std::nullopt);
    }
    case FieldKind::Asset:
    case FieldKind::Double:
    case FieldKind::Int:
    case FieldKind::Bool:
    case FieldKind::Dictionary:
      return one(valueText(v, indent));
    case FieldKind::TokenArray: {
      // A token that isn't an array would be written without brackets, so it is refused instead of
      // changing form.
      const Texts* t = v.get<Texts>();
      return one(t && t->array ? valueText(v, indent) : std::nullopt);
    }
    case FieldKind::TokenListOp:
      return keyed(listOpOf<TokenListOp>(v));
    case FieldKind::StringListOp:
      return keyed(listOpOf<StringListOp>(v));
    case FieldKind::PathListOp:
      return keyed(listOpOf<PathListOp>(v));
    case FieldKind::Int64ListOp:
      return keyed(listOpOf<IntListOp>(v));
    case FieldKind::References:
      return keyed(listOpOf<ReferenceListOp>(v));
    case FieldKind::Payloads:
      return keyed(listOpOf<PayloadListOp>(v));
    // Selections are written like a dictionary of strings, one line per variant set, for example:
    // string "shade" = "red".
    case FieldKind::VariantSelection: {
      const VariantSelections* s = v.get<VariantSelections>();
      if (!s) return std::nullopt;
      std::string text = "{\n";
      for (const auto& [set, choice] : s->selections)
        text += indent + "    string " + quoted(set) + " = " + quoted(choice) + "\n";
      return one(text + indent + "}");
    }
    case FieldKind::SubLayers: {
      const Texts* paths = v.get<Texts>();
      // Offsets live in a field of their own and are matched to the paths by position. A shorter
      // offset list leaves the remaining sublayers without one.
      const Value* offsets = spec.field(fields::kSubLayerOffsets);
      const LayerOffsets* o = offsets ? offsets->get<LayerOffsets>() : nullptr;
      if (!paths) return std::nullopt;
      std::string text = "[\n";
      for (size_t i = 0; i < paths->items.size(); ++i) {
        auto asset = textItem(TextKind::Asset, paths->items[i]);
        if (!asset) return std::nullopt;
        text += indent + "    " + *asset +
                (o && i < o->items.size() ? offsetText(o->items[i]) : "") + ",\n";
      }
      return one(text + indent + "]");
    }
    case FieldKind::Permission: {
      const Permission* p = v.get<Permission>();
      return one(p ? std::optional<std::string>(*p == Permission::Private ? "private" : "public")
                   : std::nullopt);
    }
    // The specifier is the leading word of a prim's own line and has no form as metadata.
    case FieldKind::Specifier:
      return std::nullopt;
  }
  return std::nullopt;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// An absent field, or one of another type, reads as an empty list, so the loops over names simply
// do nothing.
std::vector<std::string> tokensOf(const Spec& spec, const char* field) {
  const Value* v = spec.field(field);
  const Texts* t = v ? v->get<Texts>() : nullptr;
  return t ? t->items : std::vector<std::string>{};
}

// Meant for a single run, since the result is moved out at the end. It holds the layer by
// reference, so the layer must outlive it.
class Writer {
 public:
  explicit Writer(const Layer& layer) : layer_(layer) {}

  LayerText run() {
    const Spec* root = layer_.spec(Path::root());
    out_.text = "#usda 1.0\n";
    if (root) {
      // Sublayer offsets are skipped because they are written together with the sublayer paths.
      // Reporting them here would list them as left out.
      std::string meta =
          metadata(*root, Path::root(), "", {fields::kPrimChildren, fields::kSubLayerOffsets});
      if (!meta.empty()) out_.text += "(\n" + meta + ")\n";
      out_.text += "\n";
      for (const std::string& child : tokensOf(*root, fields::kPrimChildren))
        prim(Path::root().child(child), "");
    }
    return std::move(out_);
  }

 private:
  void leave(const Path& path, const std::string& what) {
    out_.leftOut.push_back(path.text() + ": " + what);
  }

  // Metadata lines, each indented one step from `indent`.
  std::string metadata(const Spec& spec, const Path& path, const std::string& indent,
                       std::initializer_list<const char*> skipped) {
    std::string out;
    // Fields come out in the order the spec holds them. Those in `skipped` are passed over without
    // a report, so a caller should list only what it handles itself.
    for (const Field& f : spec.fields()) {
      if (isOneOf(f.name, skipped)) continue;
      auto statements = metadataStatements(spec, f, indent + "    ");
      if (!statements) {
        leave(path, "metadata " + f.name);
        continue;
      }
      for (const auto& [word, text] : *statements)
        out += indent + "    " + (word.empty() ? "" : word + " ") + text + "\n";
    }
    return out;
  }

  // Writes the prim and, through body, everything beneath it. A child name with no prim spec
  // behind it is passed over.
  void prim(const Path& path, const std::string& indent) {
    const Spec* spec = layer_.spec(path);
    if (!spec || spec->type != SpecType::Prim) return;
    const Value* s = spec->field(fields::kSpecifier);
    const Specifier* specifier = s ? s->get<Specifier>() : nullptr;
    std::string& text = out_.text;
    // A prim without a specifier is written as "over", the form that adds opinions without
    // defining the prim.
    text += indent + (!specifier || *specifier == Specifier::Over ? "over"
                      : *specifier == Specifier::Def              ? "def"
                                                                  : "class");
    const Value* type = spec->field(fields::kTypeName);
    if (const std::string* t = type ? textOf(*type) : nullptr; t && !t->empty()) text += " " + *t;
    text += " " + quoted(path.name());
    text += opened(*spec, path, indent);
    body(*spec, path, indent + "    ");
    text += indent + "}\n";
  }

  // The metadata in parentheses, if any, and the opening brace of a body.
  std::string opened(const Spec& spec, const Path& path, const std::string& indent) {
    // The skipped fields have their place elsewhere: specifier and type on the prim's first line,
    // the orders and child lists in body. The caller must write the closing brace.
    std::string meta =
        metadata(spec, path, indent,
                 {fields::kSpecifier, fields::kTypeName, fields::kPrimChildren, fields::kProperties,
                  fields::kVariantSetChildren, fields::kVariantChildren, fields::kPrimOrder,
                  fields::kPropertyOrder});
    return (meta.empty() ? "" : " (\n" + meta + indent + ")") + "\n" + indent + "{\n";
  }

  // Serves both prims and variants, so variants may nest further prims and variant sets. `owner`
  // may therefore be a variant's path, and the property and child paths built from it stay inside
  // that variant.
  void body(const Spec& spec, const Path& owner, const std::string& indent) {
    std::string& text = out_.text;
    for (const char* field : {fields::kPropertyOrder, fields::kPrimOrder}) {
      auto names = tokensOf(spec, field);
      // Tests for the field rather than for names, so an empty order is still written as "[]". The
      // dereference below can't fail, because only asset items can make a list of texts
      // unwritable.
      if (spec.field(field))
        text += indent + "reorder " +
                (field == fields::kPrimOrder ? "nameChildren" : "properties") + " = " +
                *valueText(Texts{TextKind::Token, true, names}, indent) + "\n";
    }
    for (const std::string& name : tokensOf(spec, fields::kProperties))
      property(owner.property(name), indent);
    for (const std::string& child : tokensOf(spec, fields::kPrimChildren))
      prim(owner.child(child), indent);
    for (const std::string& set : tokensOf(spec, fields::kVariantSetChildren)) {
      // The set's spec is needed for its list of choices. Sets and choices that are named but have
      // no spec are skipped.
      const Spec* setSpec = layer_.spec(owner.variantSet(set));
      if (!setSpec) continue;
      text += indent + "variantSet " + quoted(set) + " = {\n";
      for (const std::string& choice : tokensOf(*setSpec, fields::kVariantChildren)) {
        Path variant = owner.variant(set, choice);
        const Spec* v = layer_.spec(variant);
        if (!v) continue;
        // The choice is four spaces inside the set and its contents eight, which matches the
        // indent passed to body.
        text += indent + "    " + quoted(choice) + opened(*v, variant, indent + "    ");
        body(*v, variant, indent + "        ");
        text += indent + "    }\n";
      }
      text += indent + "}\n";
    }
  }

  // Spec types other than attributes and relationships have no statement here and are reported by
  // type name.
  void property(const Path& path, const std::string& indent) {
    const Spec* spec = layer_.spec(path);
    if (!spec) return;
    if (spec->type == SpecType::Attribute)
      attribute(*spec, path, indent);
    else if (spec->type == SpecType::Relationship)
      relationship(*spec, path, indent);
    else
      leave(path, std::string(specTypeName(spec->type)) + " spec");
  }

  // Builds the words before the type. Attributes vary by default and relationships are uniform by
  // default, so variability is written only where it differs: "uniform " for the one, "varying "
  // for the other. The edit word comes first, as in "prepend custom rel".
  std::string head(const Spec& spec, const std::string& word, bool uniformByDefault) {
    const Value* c = spec.field(fields::kCustom);
    const Value* v = spec.field(fields::kVariability);
    const Variability* variability = v ? v->get<Variability>() : nullptr;
    std::string out = word.empty() ? "" : word + " ";
    if (c && numberOf(*c).value_or(0) != 0) out += "custom ";
    if (!uniformByDefault && variability && *variability == Variability::Uniform) out += "uniform ";
    if (uniformByDefault && variability && *variability == Variability::Varying) out += "varying ";
    return out;
  }

  // Shared with relationships, which is why target paths are among the skipped fields. All of
  // those are written as part of the property's own statements.
  std::string attributeMetadata(const Spec& spec, const Path& path, const std::string& indent) {
    std::string meta =
        metadata(spec, path, indent,
                 {fields::kTypeName, fields::kCustom, fields::kVariability, fields::kDefault,
                  fields::kTimeSamples, fields::kConnectionPaths, fields::kTargetPaths});
    return meta.empty() ? "" : " (\n" + meta + indent + ")";
  }

  void attribute(const Spec& spec, const Path& path, const std::string& indent) {
    const Value* t = spec.field(fields::kTypeName);
    const std::string* type = t ? textOf(*t) : nullptr;
    // Each statement written below starts with the type name, so nothing of the attribute can be
    // written without it.
    if (!type || type->empty()) {
      leave(path, "an attribute without a type");
      return;
    }
    std::string& text = out_.text;
    // Reused for every statement of the attribute: "float size" also gives "float
    // size.timeSamples" and "float size.connect".
    std::string declared = *type + " " + path.name();
    text += indent + head(spec, "", false) + declared;
    if (const Value* d = spec.field(fields::kDefault)) {
      // When the default can't be written, the attribute is still declared, so its metadata,
      // samples and connections keep their place.
      if (auto value = valueText(*d, indent))
        text += " = " + *value;
      else
        leave(path, "its default value");
    }
    text += attributeMetadata(spec, path, indent) + "\n";
    if (const Value* s = spec.field(fields::kTimeSamples)) {
      const TimeSamples* samples = s->get<TimeSamples>();
      text += indent + declared + ".timeSamples = {\n";
      for (const TimeSample& sample : samples ? samples->samples : std::vector<TimeSample>{}) {
        auto value = valueText(sample.value, indent + "    ");
        // Sample times go through numberText as doubles, so that each key reads back as exactly
        // the same time.
        Numbers time{Scalar::Double, Shape::Scalar, false, std::vector<double>{sample.time}};
        if (value)
          text += indent + "    " + numberText(time, 0) + ": " + *value + ",\n";
        else
          leave(path, "a sample at " + numberText(time, 0));
      }
      text += indent + "}\n";
    }
    if (const Value* c = spec.field(fields::kConnectionPaths)) {
      for (const auto& [word, list] : listOpOf<PathListOp>(*c).value_or(Statements{}))
        text += indent + (word.empty() ? "" : word + " ") + declared + ".connect = " + list + "\n";
    }
  }

  // Each list edit needs a full statement of its own, so one relationship can take several lines.
  // The metadata is attached to the first only, which avoids stating it twice.
  void relationship(const Spec& spec, const Path& path, const std::string& indent) {
    std::string& text = out_.text;
    std::string meta = attributeMetadata(spec, path, indent);
    const Value* targets = spec.field(fields::kTargetPaths);
    auto statements = targets ? listOpOf<PathListOp>(*targets) : std::nullopt;
    // With no edits the relationship is still declared by a bare "rel name". An explicit empty
    // target list doesn't end up here, as it yields the statement "= None".
    if (!statements || statements->empty()) {
      text += indent + head(spec, "", true) + "rel " + path.name() + meta + "\n";
      return;
    }
    for (size_t i = 0; i < statements->size(); ++i) {
      const auto& [word, list] = (*statements)[i];
      text += indent + head(spec, word, true) + "rel " + path.name() + " = " + list +
              (i == 0 ? meta : "") + "\n";
    }
  }

  const Layer& layer_;
  LayerText out_;
};

}  // namespace

LayerText writeLayerUsda(const Layer& layer) { return Writer(layer).run(); }

}  // namespace usd::runtime
