/*
 * Stores and reads the values of scene description fields. Scalar kind and shape together tell how
 * a flat vector of numbers is read: the kind picks the vector type, the shape gives the components
 * per element. Dictionaries are vectors sorted by key, an order that fromEntries makes and find
 * relies on. Small makers wrap one C++ value as a Value, and numberOf and textOf take a single one
 * out again.
 */
#include "layer/value.hpp"

#include <algorithm>

namespace usd {

// Vec4, Mat2 and Quat all give 4, so a count alone does not tell the shape.
unsigned componentCount(Shape shape) {
  switch (shape) {
    case Shape::Scalar:
      return 1;
    case Shape::Vec2:
      return 2;
    case Shape::Vec3:
      return 3;
    case Shape::Vec4:
      return 4;
    case Shape::Mat2:
      return 4;
    case Shape::Mat3:
      return 9;
    case Shape::Mat4:
      return 16;
    case Shape::Quat:
      return 4;
  }
  return 1;
}

// Kinds that share storage get the same vector type (Bool, UChar and Int all int32), so the Scalar
// has to be kept beside the data to tell them apart.
NumberData emptyNumberData(Scalar scalar) {
  switch (scalar) {
    case Scalar::Bool:
    case Scalar::UChar:
    case Scalar::Int:
      return std::vector<int32_t>{};
    case Scalar::UInt:
      return std::vector<uint32_t>{};
    case Scalar::Int64:
      return std::vector<int64_t>{};
    case Scalar::UInt64:
      return std::vector<uint64_t>{};
    case Scalar::Half:
    case Scalar::Float:
      return std::vector<float>{};
    case Scalar::Double:
    case Scalar::TimeCode:
      return std::vector<double>{};
  }
  return std::vector<double>{};
}

// Two Vec3 elements give 6 here; divide by componentCount for the number of elements.
size_t Numbers::size() const {
  return std::visit([](const auto& d) { return d.size(); }, data);
}

// The index counts components and is not checked against size(). 64-bit integers beyond 2^53 may
// be rounded by the conversion to double.
double Numbers::at(size_t i) const {
  return std::visit([i](const auto& d) { return static_cast<double>(d[i]); }, data);
}

const Value* Dictionary::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const DictEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound stops at the first key not less than the one sought, which may be a different key,
  // hence the second comparison. The pointer refers into entries and lasts only until they change.
  return it != entries.end() && it->key == key ? &it->value : nullptr;
}

// One sort rather than an insertion per entry, which keys read in reverse order make quadratic;
// equal keys are then merged in place.
Dictionary Dictionary::fromEntries(std::vector<DictEntry> read) {
  // The sort must be stable: equal keys stay in reading order, so the merge below meets the last
  // one read last.
  std::stable_sort(read.begin(), read.end(),
                   [](const DictEntry& a, const DictEntry& b) { return a.key < b.key; });
  size_t kept = 0;
  for (size_t i = 0; i < read.size(); ++i) {
    // The first kept entries are the finished ones. Reading a=1, b=2, a=3 sorts to a=1, a=3, b=2;
    // a=3 overwrites the value of a=1, b=2 moves to index 1, and kept ends at 2. Comparing kept
    // with i avoids moving an entry onto itself.
    if (kept > 0 && read[kept - 1].key == read[i].key)
      read[kept - 1].value = std::move(read[i].value);
    else if (kept++ != i)
      read[kept - 1] = std::move(read[i]);
  }
  read.erase(read.begin() + static_cast<std::ptrdiff_t>(kept), read.end());
  return Dictionary(std::move(read));
}

Dictionary::Dictionary() = default;
// Takes the order as given: entries that are not sorted by key make find miss some of them.
Dictionary::Dictionary(std::vector<DictEntry> sorted) : entries(std::move(sorted)) {}
Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;

Dictionary::~Dictionary() {
  std::vector<DictEntry> doomed = std::move(entries);
  while (!doomed.empty()) {
    // Moved out of the list before anything is added, since push_back may reallocate doomed and
    // leave a reference into it dangling.
    DictEntry last = std::move(doomed.back());
    doomed.pop_back();
    if (auto* inner = std::get_if<Dictionary>(&last.value.v)) {
      for (DictEntry& e : inner->entries) doomed.push_back(std::move(e));
      // The children now belong to doomed, so when last is destroyed its own destructor finds an
      // empty list and returns at once.
      inner->entries.clear();
    }
  }
}

// Comparing in order is enough because both sides are sorted by key.
bool Dictionary::operator==(const Dictionary& o) const { return entries == o.entries; }
bool TimeSamples::operator==(const TimeSamples& o) const { return samples == o.samples; }

Value tokenValue(std::string token) { return Texts{TextKind::Token, false, {std::move(token)}}; }
Value stringValue(std::string text) { return Texts{TextKind::String, false, {std::move(text)}}; }
Value boolValue(bool b) {
  // Stored as int32, the type emptyNumberData gives for Bool.
  return Numbers{Scalar::Bool, Shape::Scalar, false, std::vector<int32_t>{b ? 1 : 0}};
}
Value doubleValue(double d) {
  return Numbers{Scalar::Double, Shape::Scalar, false, std::vector<double>{d}};
}
Value tokenVector(std::vector<std::string> tokens) {
  return Texts{TextKind::Token, true, std::move(tokens)};
}

std::optional<double> numberOf(const Value& value) {
  auto* n = value.get<Numbers>();
  // An array of one number is not a scalar and gives nothing. The size check keeps at(0) in range
  // when the data is empty.
  if (!n || n->array || n->shape != Shape::Scalar || n->size() != 1) return std::nullopt;
  return n->at(0);
}

// Strings, tokens and assets are all accepted. The result points into value, so it must not
// outlive it.
const std::string* textOf(const Value& value) {
  auto* t = value.get<Texts>();
  if (!t || t->array || t->items.size() != 1) return nullptr;
  return &t->items[0];
}

}  // namespace usd
