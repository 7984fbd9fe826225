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

const Value* Spec::field(std::string_view name) const {
  for (const Field& f : fields)
    if (f.name == name) return &f.value;
  return nullptr;
}

void Spec::set(std::string name, Value value) {
  for (Field& f : fields)
    if (f.name == name) {
      f.value = std::move(value);
      return;
    }
  fields.push_back(Field{std::move(name), std::move(value)});
}

const Spec* Layer::spec(const Path& path) const {
  auto it = specs.find(path);
  return it == specs.end() ? nullptr : &it->second;
}

Spec& Layer::specAt(const Path& path, SpecType type) {
  auto [it, inserted] = specs.try_emplace(path);
  if (inserted) it->second.type = type;
  return it->second;
}

}  // namespace usd
