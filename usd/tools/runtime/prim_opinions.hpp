#pragma once
// Walks over the specs that make up a composed prim, strongest first.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compose/property_names.hpp"
#include "compose/stage.hpp"
#include "layer/field_table.hpp"

namespace usd::runtime {

// A property's spec with the layer it came from and how its times map to the scene's.
struct PropertySite {
  const Spec* spec;
  const StackLayer* layer;
  TimeOffset toStage;
};

// Every spec of a property, strongest first.
inline std::vector<PropertySite> propertySites(const Stage& stage, uint32_t prim,
                                               const std::string& name) {
  std::vector<PropertySite> sites;
  for (const Opinion& o : stage.prim(prim).opinions) {
    const auto* specs = stage.stack(o.stack).specs(o.path.text() + "." + name);
    if (!specs) continue;
    for (const StackSpec& s : *specs) {
      const StackLayer& layer = stage.stack(o.stack).layers()[s.layer];
      sites.push_back({s.spec, &layer, o.offset.after(layer.toStack)});
    }
  }
  return sites;
}

// The site an attribute's value comes from: the strongest with a default or time samples.
inline const PropertySite* valueSite(const std::vector<PropertySite>& sites) {
  for (const PropertySite& site : sites) {
    const Value* s = site.spec->field(fields::kTimeSamples);
    const TimeSamples* samples = s ? s->get<TimeSamples>() : nullptr;
    if (site.spec->field(fields::kDefault) || (samples && !samples->samples.empty())) return &site;
  }
  return nullptr;
}

// A sample's time in the scene's times.
inline double stageTime(const PropertySite& site, double time) {
  return site.toStage.scale * time + site.toStage.offset;
}

// The time samples an attribute plays, at the scene's times (sublayer and reference offsets
// applied); empty when its value is a default or it has none.
inline std::vector<std::pair<double, const Value*>> stageSamples(const Stage& stage, uint32_t prim,
                                                                 const std::string& name) {
  std::vector<std::pair<double, const Value*>> out;
  std::vector<PropertySite> sites = propertySites(stage, prim, name);
  const PropertySite* site = valueSite(sites);
  const Value* v = site ? site->spec->field(fields::kTimeSamples) : nullptr;
  if (const TimeSamples* samples = v ? v->get<TimeSamples>() : nullptr)
    for (const TimeSample& s : samples->samples)
      out.emplace_back(stageTime(*site, s.time), &s.value);
  // A negative scale plays them backwards.
  if (site && site->toStage.scale < 0) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace usd::runtime
