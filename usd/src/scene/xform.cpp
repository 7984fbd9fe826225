#include "scene/xform.hpp"

#include <string_view>

#include "scene/attribute_data.hpp"

namespace usd {
namespace {

constexpr std::string_view kInvert = "!invert!";
constexpr std::string_view kReset = "!resetXformStack!";

// The matrix of one operation ("xformOp:rotateXYZ:pivot" and so on); nothing when it is unknown
// or its value is missing or of the wrong shape.
std::optional<Mat4> opMatrix(const Stage& stage, uint32_t prim, std::string_view name,
                             std::optional<double> time) {
  std::string_view kind = name.substr(8);  // after "xformOp:"
  kind = kind.substr(0, kind.find(':'));
  ResolvedValue value = time ? stage.attributeAt(prim, name, *time) : stage.attribute(prim, name);
  auto vec3 = [&]() -> std::optional<Vec3> {
    auto t = tupleOf(value, 3);
    if (!t || numbersOf(value)->shape != Shape::Vec3) return std::nullopt;
    return Vec3{(*t)[0], (*t)[1], (*t)[2]};
  };
  if (kind == "translate") {
    if (auto v = vec3()) return Mat4::translation(*v);
    return std::nullopt;
  }
  if (kind == "scale") {
    if (auto v = vec3()) return Mat4::scaling(*v);
    return std::nullopt;
  }
  if (kind == "rotateX" || kind == "rotateY" || kind == "rotateZ") {
    auto angle = scalarOf(value);
    if (!angle) return std::nullopt;
    return Mat4::rotation(kind.back() - 'X', *angle);
  }
  if (kind.size() == 9 && kind.substr(0, 6) == "rotate") {
    auto v = vec3();
    if (!v) return std::nullopt;
    double angles[3] = {v->x, v->y, v->z};
    // "rotateXYZ" turns about X first: the leftmost factor.
    Mat4 m;
    for (char axis : kind.substr(6)) {
      if (axis < 'X' || axis > 'Z') return std::nullopt;
      m = m.then(Mat4::rotation(axis - 'X', angles[axis - 'X']));
    }
    return m;
  }
  if (kind == "orient") {
    const Numbers* n = numbersOf(value, Shape::Quat);
    if (!n || n->size() < 4) return std::nullopt;
    return Mat4::rotation(n->at(0), n->at(1), n->at(2), n->at(3));
  }
  if (kind == "transform") {
    const Numbers* n = numbersOf(value, Shape::Mat4);
    if (!n || n->size() < 16) return std::nullopt;
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = n->at(i);
    return m;
  }
  return std::nullopt;
}

// `time`: nothing for the stage's reading time.
LocalTransform transformAt(const Stage& stage, uint32_t prim, std::optional<double> time) {
  LocalTransform out;
  ResolvedValue order =
      time ? stage.attributeAt(prim, "xformOpOrder", *time) : stage.attribute(prim, "xformOpOrder");
  const Texts* ops = order ? order.value->get<Texts>() : nullptr;
  if (!ops) return out;
  // Only the operations after the last reset count.
  size_t first = 0;
  for (size_t i = 0; i < ops->items.size(); ++i)
    if (ops->items[i] == kReset) {
      first = i + 1;
      out.resetsStack = true;
    }
  // The first operation is the outermost: row vectors meet the last one first.
  for (size_t i = ops->items.size(); i-- > first;) {
    std::string_view name = ops->items[i];
    bool invert = name.substr(0, kInvert.size()) == kInvert;
    if (invert) name.remove_prefix(kInvert.size());
    if (name.substr(0, 8) != "xformOp:") continue;
    auto m = opMatrix(stage, prim, name, time);
    if (m && invert) m = m->inverse();
    if (m) out.matrix = out.matrix.then(*m);
  }
  return out;
}

}  // namespace

LocalTransform localTransform(const Stage& stage, uint32_t prim) {
  return transformAt(stage, prim, std::nullopt);
}

LocalTransform localTransformAt(const Stage& stage, uint32_t prim, double time) {
  return transformAt(stage, prim, time);
}

}  // namespace usd
