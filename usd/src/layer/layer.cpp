/*
 * Stores and finds the fields of a spec and the specs of a layer. Field reads and writes share one
 * search, position(), which scans short lists and uses a hash index for longer ones; set() keeps
 * that index in step with the list.
 */
#include "layer/layer.hpp"

namespace usd {

const char* specTypeName(SpecType type) {
  switch (type) {
    case SpecType::Unknown:
      return "unknown";
    case SpecType::Attribute:
      return "attribute";
    case SpecType::Connection:
      return "connection";
    case SpecType::Expression:
      return "expression";
    case SpecType::Mapper:
      return "mapper";
    case SpecType::MapperArg:
      return "mapperArg";
    case SpecType::Prim:
      return "prim";
    case SpecType::PseudoRoot:
      return "pseudoRoot";
    case SpecType::Relationship:
      return "relationship";
    case SpecType::RelationshipTarget:
      return "relationshipTarget";
    case SpecType::Variant:
      return "variant";
    case SpecType::VariantSet:
      return "variantSet";
  }
  return "unknown";
}

namespace {

// Most specs hold a handful of fields, which a scan finds fastest.
constexpr size_t kScannedFields = 8;

}  // namespace

size_t Spec::position(std::string_view name) const {
  if (!index_.empty()) {
    auto it = index_.find(name);
    return it == index_.end() ? fields_.size() : it->second;
  }
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == name) return i;
  return fields_.size();
}

// The pointer leads into the field list, so a later set() that adds a field may leave it dangling.
const Value* Spec::field(std::string_view name) const {
  size_t i = position(name);
  return i < fields_.size() ? &fields_[i].value : nullptr;
}

Value* Spec::field(std::string_view name) {
  size_t i = position(name);
  return i < fields_.size() ? &fields_[i].value : nullptr;
}

void Spec::set(std::string name, Value value) {
  size_t i = position(name);
  if (i < fields_.size()) {
    fields_[i].value = std::move(value);
    return;
  }
  // Adding the ninth field builds the index from the eight already there; from then on position()
  // trusts it alone, so every added field must enter it.
  if (index_.empty() && fields_.size() + 1 > kScannedFields)
    for (size_t k = 0; k < fields_.size(); ++k) index_.emplace(fields_[k].name, k);
  // Must come before the push, which moves the name away. Here i is the list's size, the place the
  // new field takes.
  if (!index_.empty()) index_.emplace(name, i);
  fields_.push_back(Field{std::move(name), std::move(value)});
}

const Spec* Layer::spec(const Path& path) const {
  auto it = specs.find(path);
  return it == specs.end() ? nullptr : &it->second;
}

Spec& Layer::specAt(const Path& path, SpecType type) {
  bool created;
  return specAt(path, type, created);
}

Spec& Layer::specAt(const Path& path, SpecType type, bool& created) {
  // Readers mostly meet specs in path order: then the end is the place, found with one comparison.
  size_t before = specs.size();
  auto it = specs.try_emplace(specs.end(), path);
  // try_emplace with a hint returns just an iterator, so growth of the map shows whether a spec
  // was added. An existing spec keeps its type, whatever was asked for.
  created = specs.size() != before;
  if (created) it->second.type = type;
  return it->second;
}

}  // namespace usd
