// Reading values through a prim's opinions: attribute values at the stage's reading time,
// relationship targets and connections mapped into the stage's namespace, and metadata.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "compose/list_op.hpp"
#include "compose/stage.hpp"
#include "layer/field_table.hpp"

namespace usd {
namespace {

// Kinds left out here, such as integers and bools, are not blended between time samples; the
// earlier sample holds instead.
bool isFloating(Scalar s) {
  return s == Scalar::Half || s == Scalar::Float || s == Scalar::Double || s == Scalar::TimeCode;
}

// Takes the flat arrays as runs of four components and blends each run along the arc between the
// two quaternions. `out` must already be as long as `a`, and `b` no shorter; interpolate sees to
// both by copying one sample and comparing sizes. With perpendicular inputs and t = 0.5, theta is
// 90 degrees and both weights are sin(45) / sin(90), about 0.707.
template <class T>
void slerpInto(std::vector<T>& out, const std::vector<T>& a, const std::vector<T>& b, double t) {
  for (size_t q = 0; q + 3 < a.size(); q += 4) {
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += double(a[q + i]) * double(b[q + i]);
    // q and -q are the same rotation, so a negative dot product means the negated `b` is nearer.
    // Flipping its sign turns the shorter way round.
    double sign = dot < 0 ? -1 : 1;
    dot = std::fabs(dot);
    double wa = 1 - t, wb = t;
    // Nearly equal quaternions keep the linear weights, because sin(theta) approaches zero and the
    // divisions below would break down.
    if (dot < 0.9995) {
      double theta = std::acos(std::min(dot, 1.0));
      wa = std::sin((1 - t) * theta) / std::sin(theta);
      wb = std::sin(t * theta) / std::sin(theta);
    }
    for (int i = 0; i < 4; ++i)
      out[q + i] = static_cast<T>(wa * double(a[q + i]) + sign * wb * double(b[q + i]));
  }
}

// Linear interpolation between two samples of the same floating kind and size (spherical for
// quaternions); nothing when the samples cannot be blended, and the earlier one holds.
std::optional<Value> interpolate(const Value& a, const Value& b, double t) {
  const Numbers* x = a.get<Numbers>();
  const Numbers* y = b.get<Numbers>();
  // The comparison of the variant index is what lets std::get below succeed, and the equal sizes
  // let one index run over both arrays.
  if (!x || !y || x->scalar != y->scalar || x->shape != y->shape || x->array != y->array ||
      !isFloating(x->scalar) || x->size() != y->size() || x->data.index() != y->data.index())
    return std::nullopt;
  // Starting from a copy gives the result its kind, shape, array flag and size; the visit then
  // overwrites the elements alone.
  Numbers out = *x;
  std::visit(
      [&](auto& d) {
        using V = std::decay_t<decltype(d)>;
        const V& from = std::get<V>(x->data);
        const V& to = std::get<V>(y->data);
        if (x->shape == Shape::Quat) {
          slerpInto(d, from, to, t);
        } else {
          for (size_t i = 0; i < d.size(); ++i)
            d[i] = static_cast<typename V::value_type>(from[i] + (to[i] - from[i]) * t);
        }
      },
      out.data);
  return Value(std::move(out));
}

// Expects at least one sample, in ascending order of time. Times before the first sample read the
// first one and times after the last read the last. With samples at 1 and 5, time 2 blends them
// with weight (2 - 1) / (5 - 1) = 0.25. Unless it was blended, the result points into `samples`
// and lives no longer than they do.
ResolvedValue sampleAt(const TimeSamples& samples, double time, const StackLayer* layer) {
  const auto& s = samples.samples;
  auto hi = std::lower_bound(s.begin(), s.end(), time,
                             [](const TimeSample& sample, double t) { return sample.time < t; });
  const TimeSample* held;
  if (hi == s.end()) {
    held = &s.back();
  } else if (hi == s.begin() || hi->time == time) {
    held = &*hi;
  } else {
    // Here lo.time < time < hi->time, so the divisor below is not zero. A block on either side
    // rules out blending: the earlier sample holds, and if that is the block, the result is empty.
    const TimeSample& lo = *(hi - 1);
    held = &lo;
    if (!lo.value.get<ValueBlock>() && !hi->value.get<ValueBlock>())
      if (auto blended =
              interpolate(lo.value, hi->value, (time - lo.time) / (hi->time - lo.time))) {
        // A blended value has no place in a layer, so the result shares ownership of it; `value`
        // is valid while some copy of `owned` lives.
        auto owned = std::make_shared<const Value>(std::move(*blended));
        return {owned.get(), layer, owned};
      }
  }
  if (held->value.get<ValueBlock>()) return {};
  return {&held->value, layer, nullptr};
}

// An empty set of samples counts as none, so callers may use front() and back(), and a spec's
// default still gets its turn.
const TimeSamples* samplesOf(const Spec& spec) {
  const Value* v = spec.field(fields::kTimeSamples);
  const TimeSamples* samples = v ? v->get<TimeSamples>() : nullptr;
  return samples && !samples->samples.empty() ? samples : nullptr;
}

}  // namespace

uint32_t Stage::find(std::string_view path) const {
  auto it = byPath_.find(std::string(path));
  return it == byPath_.end() ? kNoPrim : it->second;
}

// Properties are looked up by full path text within the opinion's own stack, such as "/A/B.size".
// The caller passes `scratch` so that one buffer serves a whole walk over the opinions.
const std::vector<StackSpec>* Stage::propertySpecs(const Opinion& o, std::string_view name,
                                                   std::string& scratch) const {
  scratch.assign(o.path.text());
  scratch += '.';
  scratch += name;
  return stacks_[o.stack]->specs(scratch);
}

ResolvedValue Stage::attribute(uint32_t id, std::string_view name) const {
  return attributeAtTime(id, name, readTime_);
}

ResolvedValue Stage::attributeAt(uint32_t id, std::string_view name, double time) const {
  return attributeAtTime(id, name, time);
}

// Walks the specs strongest first and stops at the first that decides. Given a time, a spec's
// samples win over its own default, but a stronger spec's default wins over weaker samples. A
// block also decides: the result is empty and weaker opinions are not asked.
ResolvedValue Stage::attributeAtTime(uint32_t id, std::string_view name,
                                     std::optional<double> time) const {
  std::string scratch;
  const TimeSamples* earliest = nullptr;
  const StackLayer* earliestLayer = nullptr;
  for (const Opinion& o : prims_[id].opinions) {
    const auto* specs = propertySpecs(o, name, scratch);
    if (!specs) continue;
    for (const StackSpec& s : *specs) {
      const StackLayer* layer = &stacks_[o.stack]->layers()[s.layer];
      const TimeSamples* samples = samplesOf(*s.spec);
      if (samples && time) {
        // The layer's offset within its stack applies first, then the arc's. With toStack {offset
        // 10, scale 1} and o.offset {offset 0, scale 2} the sum is {20, 2}, so stage time 30 reads
        // the layer at (30 - 20) / 2 = 5.
        double local = o.offset.after(layer->toStack).inverse(*time);
        return sampleAt(*samples, local, layer);
      }
      if (const Value* value = s.spec->field(fields::kDefault)) {
        if (value->get<ValueBlock>()) return {};
        return {value, layer, nullptr};
      }
      // When samples are present this is reached only without a time. The strongest samples are
      // remembered while the search goes on, since even a weaker default is preferred to them.
      if (samples && !earliest) {
        earliest = samples;
        earliestLayer = layer;
      }
    }
  }
  if (!earliest || earliest->samples.front().value.get<ValueBlock>()) return {};
  return {&earliest->samples.front().value, earliestLayer, nullptr};
}

// List operations build on each other, so both loops run backwards, from the weakest spec to the
// strongest, and each stronger operation edits the list left by the weaker ones.
std::vector<Path> Stage::targets(uint32_t id, std::string_view property, bool connections) const {
  std::string scratch;
  const char* field = connections ? fields::kConnectionPaths : fields::kTargetPaths;
  const auto& opinions = prims_[id].opinions;
  std::vector<SourcedItem<Path>> list;
  for (auto o = opinions.rbegin(); o != opinions.rend(); ++o) {
    const auto* specs = propertySpecs(*o, property, scratch);
    if (!specs) continue;
    for (auto s = specs->rbegin(); s != specs->rend(); ++s) {
      const Value* v = s->spec->field(field);
      const PathListOp* op = v ? v->get<PathListOp>() : nullptr;
      if (!op) continue;
      // Items compare in the stage's namespace; ones that do not map into it are dropped.
      PathListOp mapped = *op;
      // Deleted and ordered items are mapped as well, since they must be spelled like the items
      // already in the list to match them. The work is done on a copy because the operation
      // belongs to the layer.
      for (auto* items : {&mapped.explicitItems, &mapped.addedItems, &mapped.deletedItems,
                          &mapped.orderedItems, &mapped.prependedItems, &mapped.appendedItems}) {
        std::vector<Path> out;
        for (const Path& p : *items)
          if (auto m = mapToStage(p, o->chain)) out.push_back(std::move(*m));
        *items = std::move(out);
      }
      applyListOp(list, mapped, 0);
    }
  }
  std::vector<Path> out;
  for (auto& item : list) out.push_back(std::move(item.item));
  return out;
}

// The first spec that has the field gives the whole value; nothing is merged, even for list
// operations. Specs without the field are passed over.
const Value* Stage::propertyField(uint32_t id, std::string_view property,
                                  std::string_view field) const {
  std::string scratch;
  for (const Opinion& o : prims_[id].opinions)
    if (const auto* specs = propertySpecs(o, property, scratch))
      for (const StackSpec& s : *specs)
        if (const Value* v = s.spec->field(field)) return v;
  return nullptr;
}

const Value* Stage::primField(uint32_t id, std::string_view field) const {
  for (const Opinion& o : prims_[id].opinions)
    for (const StackSpec& s : *o.specs)
      if (const Value* v = s.spec->field(field)) return v;
  return nullptr;
}

// Folds the operations from weakest to strongest, as targets() does.
std::vector<int64_t> Stage::primIntList(uint32_t id, std::string_view field) const {
  const auto& opinions = prims_[id].opinions;
  std::vector<SourcedItem<int64_t>> list;
  for (auto o = opinions.rbegin(); o != opinions.rend(); ++o)
    for (auto s = o->specs->rbegin(); s != o->specs->rend(); ++s) {
      const Value* v = s->spec->field(field);
      if (!v) continue;
      if (const IntListOp* op = v->get<IntListOp>()) {
        applyListOp(list, *op, 0);
      } else if (const Numbers* n = v->get<Numbers>(); n && n->shape == Shape::Scalar) {
        // Plain numbers are treated as an explicit list, so they replace what weaker opinions
        // built instead of adding to it.
        IntListOp op;
        op.isExplicit = true;
        // Casting a double outside the int64 range is undefined, so such numbers are dropped; NaN
        // fails both comparisons and goes too.
        for (size_t i = 0; i < n->size(); ++i)
          if (double d = n->at(i); d >= -9.0e18 && d <= 9.0e18)
            op.explicitItems.push_back(static_cast<int64_t>(d));
        applyListOp(list, op, 0);
      }
    }
  std::vector<int64_t> out;
  for (const auto& item : list) out.push_back(item.item);
  return out;
}

// Climbs the links from the innermost arc to chain 0, applying one map at each. Chain 0 returns
// the path unchanged, and the first map without an answer ends the climb with nothing. An arc from
// /Model to /World/Chair turns /Model/Seat into /World/Chair/Seat before the next link is applied.
std::optional<Path> Stage::mapToStage(const Path& path, uint32_t chain) const {
  std::optional<Path> p = path;
  for (uint32_t c = chain; c != 0 && p; c = chains_[c].parent) p = maps_[chains_[c].map].map(*p);
  return p;
}

}  // namespace usd
