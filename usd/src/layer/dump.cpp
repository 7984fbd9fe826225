/*
 * Turns a layer into one JSON object keyed by path, each spec holding its type and its fields.
 * Values go through writeValue, which wraps each kind it handles in an object whose key names that
 * kind, then hands numbers, dictionaries and list operations to helpers. Dictionaries and time
 * samples lead back into writeValue, so nesting in the data becomes recursion here. All helpers
 * append to the same writer, so each must close what it opens before returning.
 */
#include "layer/dump.hpp"

#include <algorithm>

#include "io/json_writer.hpp"
#include "layer/value_type.hpp"

namespace usd {
namespace {

// Declared ahead because writeDictionary and writeValue call each other.
void writeValue(JsonWriter& w, const Value& value);

// The numbers lie in one flat list, and the shape says how many of them make an element. One
// component is written bare, several as an inner array: six numbers in an array of three-component
// elements come out as two arrays of three.
void writeNumbers(JsonWriter& w, const Numbers& n) {
  unsigned per = componentCount(n.shape);
  size_t count = n.size();
  // 64-bit integers take their own writer calls, since a double can't hold every integer above
  // 2^53 and two different values could then print alike. The other storage types go through
  // number().
  auto scalar = [&](size_t i) {
    if (auto* s64 = std::get_if<std::vector<int64_t>>(&n.data))
      w.integer((*s64)[i]);
    else if (auto* u64 = std::get_if<std::vector<uint64_t>>(&n.data))
      w.unsignedInteger((*u64)[i]);
    else
      w.number(n.at(i));
  };
  auto element = [&](size_t start) {
    if (per == 1) {
      scalar(start);
      return;
    }
    w.beginArray();
    // The real part is stored last, at start + 3, so the stored numbers 0, 0, 0, 1 are written as
    // [1,0,0,0].
    if (n.shape == Shape::Quat) {  // written as texts write it: real part first
      w.number(n.at(start + 3));
      for (size_t i = 0; i < 3; ++i) w.number(n.at(start + i));
    } else {
      for (size_t i = 0; i < per; ++i) scalar(start + i);
    }
    w.endArray();
  };
  if (!n.array) {
    if (count == per) element(0);
    return;
  }
  w.beginArray();
  // The bound admits whole elements alone: with seven numbers and three per element, it writes
  // those starting at 0 and 3 and stops at 6, because 6 + 3 is past the end.
  for (size_t i = 0; i + per <= count; i += per) element(i);
  w.endArray();
}

// Entries keep their stored order, unlike the fields of a spec, so two dictionaries with the same
// entries in a different order give different text.
void writeDictionary(JsonWriter& w, const Dictionary& d) {
  w.beginObject();
  for (const auto& e : d.entries) {
    w.key(e.key);
    writeValue(w, e.value);
  }
  w.endObject();
}

void writeLayerOffset(JsonWriter& w, const LayerOffset& o) {
  w.beginArray().number(o.offset).number(o.scale).endArray();
}

// These overloads let writeListOp pick the form of an item by its type. Items are written without
// a type wrapper, because the list operation around them already names the kind.
void writeItem(JsonWriter& w, const std::string& s) { w.string(s); }
void writeItem(JsonWriter& w, const Path& p) { w.string(p.text()); }
void writeItem(JsonWriter& w, int64_t i) { w.integer(i); }
void writeItem(JsonWriter& w, const Reference& r) {
  w.beginObject().key("assetPath").string(r.assetPath).key("primPath").string(r.primPath.text());
  w.key("layerOffset");
  writeLayerOffset(w, r.layerOffset);
  // Custom data is left out when empty, so a reference without any has just the three keys above.
  if (!r.customData.entries.empty()) {
    w.key("customData");
    writeDictionary(w, r.customData);
  }
  w.endObject();
}
void writeItem(JsonWriter& w, const Payload& p) {
  w.beginObject().key("assetPath").string(p.assetPath).key("primPath").string(p.primPath.text());
  w.key("layerOffset");
  writeLayerOffset(w, p.layerOffset);
  w.endObject();
}

// Writes two nested objects: the outer names the kind, the inner holds the flag and the lists. A
// token operation that prepends "a" gives
// {"tokenListOp":{"explicit":false,"prependedItems":["a"]}}.
template <class T>
void writeListOp(JsonWriter& w, const char* kind, const ListOp<T>& op) {
  // The flag is written even when all lists are empty, which keeps an explicit empty list distinct
  // from an operation that does nothing.
  w.beginObject().key(kind).beginObject().key("explicit").boolean(op.isExplicit);
  auto list = [&](const char* name, const std::vector<T>& items) {
    if (items.empty()) return;
    w.key(name).beginArray();
    for (const T& item : items) writeItem(w, item);
    w.endArray();
  };
  list("explicitItems", op.explicitItems);
  list("addedItems", op.addedItems);
  list("deletedItems", op.deletedItems);
  list("orderedItems", op.orderedItems);
  list("prependedItems", op.prependedItems);
  list("appendedItems", op.appendedItems);
  w.endObject().endObject();
}

// The wrapper keeps values apart that would otherwise print the same, such as a string and a token
// with equal text.
void writeValue(JsonWriter& w, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The branches must be chosen at compile time, since each body uses members that the other
        // alternatives of the variant don't have.
        if constexpr (std::is_same_v<T, ValueBlock>) {
          w.beginObject().key("block").null().endObject();
        } else if constexpr (std::is_same_v<T, Numbers>) {
          w.beginObject().key(numbersTypeName(v));
          writeNumbers(w, v);
          w.endObject();
        } else if constexpr (std::is_same_v<T, Texts>) {
          // The suffix separates a single text from an array holding one text.
          w.beginObject().key(std::string(textKindName(v.kind)) + (v.array ? "[]" : ""));
          if (v.array) {
            w.beginArray();
            for (const auto& s : v.items) w.string(s);
            w.endArray();
          } else {
            // A single text with no stored item is written as "", so the key still gets a value.
            w.string(v.items.empty() ? "" : v.items[0]);
          }
          w.endObject();
        } else if constexpr (std::is_same_v<T, Path>) {
          w.beginObject().key("path").string(v.text()).endObject();
        } else if constexpr (std::is_same_v<T, PathList>) {
          w.beginObject().key("path[]").beginArray();
          for (const auto& p : v.items) w.string(p.text());
          w.endArray().endObject();
        } else if constexpr (std::is_same_v<T, Dictionary>) {
          w.beginObject().key("dictionary");
          writeDictionary(w, v);
          w.endObject();
        } else if constexpr (std::is_same_v<T, StringListOp>) {
          writeListOp(w, "stringListOp", v);
        } else if constexpr (std::is_same_v<T, TokenListOp>) {
          writeListOp(w, "tokenListOp", v);
        } else if constexpr (std::is_same_v<T, PathListOp>) {
          writeListOp(w, "pathListOp", v);
        } else if constexpr (std::is_same_v<T, ReferenceListOp>) {
          writeListOp(w, "referenceListOp", v);
        } else if constexpr (std::is_same_v<T, PayloadListOp>) {
          writeListOp(w, "payloadListOp", v);
        } else if constexpr (std::is_same_v<T, IntListOp>) {
          writeListOp(w, "intListOp", v);
        } else if constexpr (std::is_same_v<T, Payload>) {
          w.beginObject().key("payload");
          writeItem(w, v);
          w.endObject();
        } else if constexpr (std::is_same_v<T, Specifier>) {
          const char* s = v == Specifier::Def ? "def" : v == Specifier::Over ? "over" : "class";
          w.beginObject().key("specifier").string(s).endObject();
        } else if constexpr (std::is_same_v<T, Variability>) {
          w.beginObject().key("variability");
          w.string(v == Variability::Uniform ? "uniform" : "varying").endObject();
        } else if constexpr (std::is_same_v<T, Permission>) {
          w.beginObject().key("permission");
          w.string(v == Permission::Private ? "private" : "public").endObject();
        } else if constexpr (std::is_same_v<T, VariantSelections>) {
          w.beginObject().key("variantSelection").beginObject();
          for (const auto& [k, s] : v.selections) w.key(k).string(s);
          w.endObject().endObject();
        } else if constexpr (std::is_same_v<T, LayerOffsets>) {
          w.beginObject().key("layerOffset[]").beginArray();
          for (const auto& o : v.items) writeLayerOffset(w, o);
          w.endArray().endObject();
        } else if constexpr (std::is_same_v<T, TimeSamples>) {
          w.beginObject().key("timeSamples").beginArray();
          for (const auto& s : v.samples) {
            // A sample is a pair of time and value, which keeps the time a JSON number; as an
            // object key it would have to become text.
            w.beginArray().number(s.time);
            writeValue(w, s.value);
            w.endArray();
          }
          w.endArray().endObject();
        }
      },
      value.v);
}

}  // namespace

// Specs come out in the order of the map, which compares path text, so the order in which a reader
// created them doesn't show.
std::string dumpLayerJson(const Layer& layer) {
  JsonWriter w;
  w.beginObject();
  for (const auto& [path, spec] : layer.specs) {
    w.key(path.text()).beginObject().key("type").string(specTypeName(spec.type));
    // Sorting pointers leaves the layer untouched and copies no values. They stay valid because
    // the spec isn't changed while they are in use.
    std::vector<const Field*> sorted;
    for (const Field& f : spec.fields()) sorted.push_back(&f);
    std::sort(sorted.begin(), sorted.end(),
              [](const Field* a, const Field* b) { return a->name < b->name; });
    w.key("fields").beginObject();
    for (const Field* f : sorted) {
      w.key(f->name);
      writeValue(w, f->value);
    }
    // Closes the fields object, then the spec's own.
    w.endObject().endObject();
  }
  w.endObject();
  return w.take();
}

}  // namespace usd
