#pragma once
// One layer of scene description: specs by path, each with its fields. Every reader fills this
// same model; composition works on it alone.
#include <map>
#include <string>
#include <vector>

#include "io/text_map.hpp"
#include "layer/path.hpp"
#include "layer/value.hpp"

namespace usd {

// The numbering is the one binary layers store.
enum class SpecType : uint8_t {
  Unknown = 0,
  Attribute = 1,
  Connection = 2,
  Expression = 3,
  Mapper = 4,
  MapperArg = 5,
  Prim = 6,
  PseudoRoot = 7,
  Relationship = 8,
  RelationshipTarget = 9,
  Variant = 10,
  VariantSet = 11,
};
const char* specTypeName(SpecType type);

struct Field {
  std::string name;
  Value value;
  bool operator==(const Field&) const = default;
};

class Spec {
 public:
  SpecType type = SpecType::Unknown;

  // In the order they were first set.
  const std::vector<Field>& fields() const { return fields_; }
  const Value* field(std::string_view name) const;
  Value* field(std::string_view name);
  void set(std::string name, Value value);
  bool operator==(const Spec& o) const { return type == o.type && fields_ == o.fields_; }

 private:
  size_t position(std::string_view name) const;  // fields_.size() when absent

  std::vector<Field> fields_;
  // Beside the list once it is long enough that scanning it would make reading quadratic.
  TextMap<size_t> index_;
};

struct Layer {
  std::map<Path, Spec> specs;  // the pseudo-root is at "/"

  const Spec* spec(const Path& path) const;
  Spec& specAt(const Path& path, SpecType type);  // creates it when missing
  Spec& specAt(const Path& path, SpecType type, bool& created);
  bool operator==(const Layer&) const = default;
};

}  // namespace usd
