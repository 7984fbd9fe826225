#pragma once
// The names a composed prim's opinions declare for its properties and other name lists.
#include <algorithm>
#include <string>
#include <vector>

#include "compose/stage.hpp"
#include "layer/field_table.hpp"

namespace usd {

template <class Visit>
void forEachOpinionSpec(const Stage& stage, uint32_t prim, Visit visit) {
  for (const Opinion& opinion : stage.prim(prim).opinions)
    if (opinion.specs)
      for (const StackSpec& s : *opinion.specs) visit(opinion, *s.spec);
}

// Adds the names of a token-vector or token list field not yet in `names`.
inline void addNames(const Value* value, std::vector<std::string>& names) {
  auto add = [&](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  if (!value) return;
  if (auto* texts = value->get<Texts>())
    for (const auto& t : texts->items) add(t);
  if (auto* op = value->get<TokenListOp>()) forEachListOpItem(*op, add);
  if (auto* op = value->get<StringListOp>()) forEachListOpItem(*op, add);
}

// Every property some opinion of the prim declares, strongest first.
inline std::vector<std::string> propertyNames(const Stage& stage, uint32_t prim) {
  std::vector<std::string> names;
  forEachOpinionSpec(stage, prim, [&](const Opinion&, const Spec& spec) {
    addNames(spec.field(fields::kProperties), names);
  });
  return names;
}

}  // namespace usd
