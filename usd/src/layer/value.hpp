#pragma once
// Values of scene description fields: numbers, vectors, matrices and quaternions (scalar or
// array), texts, paths, dictionaries, list operations and time samples.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "layer/path.hpp"

namespace usd {

enum class Scalar : uint8_t {
  Bool,
  UChar,
  Int,
  UInt,
  Int64,
  UInt64,
  Half,
  Float,
  Double,
  TimeCode
};
// Quaternions are stored imaginary part first (x, y, z, w); texts write them (w, x, y, z).
enum class Shape : uint8_t { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4, Quat };

unsigned componentCount(Shape shape);

// Numbers of one scalar kind; half values are held as float, bool and uchar as int32.
using NumberData = std::variant<std::vector<int32_t>, std::vector<uint32_t>, std::vector<int64_t>,
                                std::vector<uint64_t>, std::vector<float>, std::vector<double>>;

NumberData emptyNumberData(Scalar scalar);

struct Numbers {
  Scalar scalar = Scalar::Double;
  Shape shape = Shape::Scalar;
  bool array = false;
  NumberData data = std::vector<double>{};

  size_t size() const;  // components, not elements
  double at(size_t i) const;
  bool operator==(const Numbers&) const = default;
};

enum class TextKind : uint8_t { String, Token, Asset };
struct Texts {
  TextKind kind = TextKind::String;
  bool array = false;
  std::vector<std::string> items;
  bool operator==(const Texts&) const = default;
};

struct PathList {
  std::vector<Path> items;
  bool operator==(const PathList&) const = default;
};

struct ValueBlock {
  bool operator==(const ValueBlock&) const = default;
};

enum class Specifier : uint8_t { Def, Over, Class };
enum class Variability : uint8_t { Varying, Uniform };
enum class Permission : uint8_t { Public, Private };

struct LayerOffset {
  double offset = 0;
  double scale = 1;
  bool operator==(const LayerOffset&) const = default;
};

struct Value;
struct DictEntry;
// Entries sorted by key.
struct Dictionary {
  // Defined where DictEntry is complete.
  Dictionary();
  Dictionary(std::vector<DictEntry> sorted);
  Dictionary(const Dictionary&);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary&);
  Dictionary& operator=(Dictionary&&) noexcept;
  // Takes nested dictionaries apart with a list of its own rather than by recursion, so that
  // freeing them takes no more stack however deep they nest.
  ~Dictionary();

  std::vector<DictEntry> entries;
  // From entries in the order they were read; of equal keys the last one read is kept.
  static Dictionary fromEntries(std::vector<DictEntry> entries);
  const Value* find(std::string_view key) const;
  bool operator==(const Dictionary&) const;
};

struct Reference {
  std::string assetPath;
  Path primPath;
  LayerOffset layerOffset;
  Dictionary customData;
  bool operator==(const Reference&) const = default;
};

struct Payload {
  std::string assetPath;
  Path primPath;
  LayerOffset layerOffset;
  bool operator==(const Payload&) const = default;
};

template <class T>
struct ListOp {
  bool isExplicit = false;
  std::vector<T> explicitItems, addedItems, deletedItems, orderedItems, prependedItems,
      appendedItems;
  bool operator==(const ListOp&) const = default;
};

using TokenListOp = ListOp<std::string>;
struct StringListOp : ListOp<std::string> {
  bool operator==(const StringListOp&) const = default;
};
using PathListOp = ListOp<Path>;
using ReferenceListOp = ListOp<Reference>;
using PayloadListOp = ListOp<Payload>;
using IntListOp = ListOp<int64_t>;

struct VariantSelections {
  std::map<std::string, std::string> selections;
  bool operator==(const VariantSelections&) const = default;
};

struct LayerOffsets {
  std::vector<LayerOffset> items;
  bool operator==(const LayerOffsets&) const = default;
};

struct TimeSample;
struct TimeSamples {
  std::vector<TimeSample> samples;  // ordered by time
  bool operator==(const TimeSamples&) const;
};

struct Value {
  using Variant = std::variant<ValueBlock, Numbers, Texts, Path, PathList, Dictionary, TokenListOp,
                               StringListOp, PathListOp, ReferenceListOp, PayloadListOp, IntListOp,
                               Payload, Specifier, Variability, Permission, VariantSelections,
                               LayerOffsets, TimeSamples>;
  Variant v;

  Value() = default;
  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, Value>) Value(T value) : v(std::move(value)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
  bool operator==(const Value&) const = default;
};

struct DictEntry {
  std::string key;
  Value value;
  bool operator==(const DictEntry&) const = default;
};

struct TimeSample {
  double time;
  Value value;
  bool operator==(const TimeSample&) const = default;
};

// Convenience makers for the common field values.
Value tokenValue(std::string token);
Value stringValue(std::string text);
Value boolValue(bool b);
Value doubleValue(double d);
Value tokenVector(std::vector<std::string> tokens);

// Reads a scalar number, or a one-element text, when present.
std::optional<double> numberOf(const Value& value);
const std::string* textOf(const Value& value);

// Calls visit for every item the list operation names, without its deletions, in place: items
// may hold dictionaries as deep as a layer allows, which a copy would walk by recursion.
template <class T, class Visit>
void forEachListOpItem(const ListOp<T>& op, Visit visit) {
  for (auto* list :
       {&op.explicitItems, &op.addedItems, &op.orderedItems, &op.prependedItems, &op.appendedItems})
    for (const T& item : *list) visit(item);
}

}  // namespace usd
