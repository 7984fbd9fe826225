/*
 * Turns shapes described by a few attributes into triangle arrays, bounding boxes and comparison
 * keys. Reading, bounding and keying a shape each start from the same set of sizes and fallbacks,
 * so the three agree. Geometry is laid out in a frame with w along the shape's axis, and the
 * builder turns each point and normal to stage axes as it appends them. Round shapes are rings
 * joined into bands, with flat caps where an end is open. Colour is looked up apart from the sizes
 * and enters both the arrays and the key.
 */
#include "scene/implicit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/attribute_data.hpp"
#include "scene/primvar.hpp"

namespace usd {
namespace {

// A multiple of 4, so each ring has vertices exactly on the u and v axes and the tessellation
// reaches the box that implicitBounds computes from the sizes alone.
constexpr int kSegments = 32;  // around the axis
constexpr int kRings = 16;     // pole to pole on a sphere
// Equal to kRings / 2, so a capsule of height 0 gets the same rings as a sphere of its radius.
constexpr int kCapRings = 8;   // pole to equator on a capsule's end
constexpr double kPi = std::numbers::pi;

// The shape's size, in its own frame: u and v across the axis, w along it.
struct Dimensions {
  ImplicitShape shape;
  int axis = 2;  // 0 X, 1 Y, 2 Z
  double size = 2, radius = 1, height = 2, width = 2, length = 2;
};

// The fallback stands in both for a missing attribute and for one that holds no number.
double number(const Stage& stage, uint32_t prim, const char* name, double fallback) {
  auto v = scalarOf(stage.attribute(prim, name));
  return v ? *v : fallback;
}

// The single place where attributes become sizes. All five are read whatever the shape is, and
// signs are kept as authored.
Dimensions dimensionsOf(const Stage& stage, uint32_t prim, ImplicitShape shape) {
  Dimensions d{shape};
  // Only the one-letter tokens X, Y and Z count, so "Y" gives 'Y' - 'X' = 1. Anything else leaves
  // the axis at Z.
  if (const std::string* axis = tokenOf(stage.attribute(prim, "axis")))
    if (axis->size() == 1 && (*axis)[0] >= 'X' && (*axis)[0] <= 'Z') d.axis = (*axis)[0] - 'X';
  // Capsules have smaller fallbacks: radius 0.5 and height 1, which with both round ends makes 1 +
  // 2 * 0.5 = 2 along the axis.
  bool capsule = shape == ImplicitShape::Capsule;
  d.size = number(stage, prim, "size", 2);
  d.radius = number(stage, prim, "radius", capsule ? 0.5 : 1);
  d.height = number(stage, prim, "height", capsule ? 1 : 2);
  d.width = number(stage, prim, "width", 2);
  d.length = number(stage, prim, "length", 2);
  return d;
}

// One colour for the whole shape, its own or inherited.
std::optional<std::vector<double>> colorOf(const Stage& stage, uint32_t prim,
                                           std::span<const uint32_t> ancestors) {
  const std::string name = "primvars:displayColor";
  uint32_t source = primvarSource(stage, prim, name, ancestors);
  if (source == kNoPrim) return std::nullopt;
  // Takes the first three components, so an array with a colour per face or vertex contributes its
  // first colour only. Fewer than three components count as no colour.
  return tupleOf(stage.attribute(source, name), 3);
}

// (u, v, w) to (x, y, z): a turn of the axes, so handedness is kept.
Vec3 toStage(int axis, double u, double v, double w) {
  if (axis == 0) return {w, u, v};
  if (axis == 1) return {v, w, u};
  return {u, v, w};
}

// Appends to the arrays it was given and keeps no copy, so they must outlive it and already hold
// one UV list before the first vertex.
class Builder {
 public:
  Builder(GeometryArrays& a, int axis) : a_(a), axis_(axis) {}
  // Takes position and normal in the (u, v, w) frame and returns the new vertex's index. The
  // normal is stored as passed, so callers supply unit length.
  uint32_t vertex(double u, double v, double w, double nu, double nv, double nw, double s,
                  double t) {
    Vec3 p = toStage(axis_, u, v, w), n = toStage(axis_, nu, nv, nw);
    for (double c : {p.x, p.y, p.z}) a_.positions.push_back(static_cast<float>(c));
    for (double c : {n.x, n.y, n.z}) a_.normals.push_back(static_cast<float>(c));
    a_.uvs[0].push_back(static_cast<float>(s));
    a_.uvs[0].push_back(static_cast<float>(t));
    return static_cast<uint32_t>(a_.positions.size() / 3 - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    a_.indices.insert(a_.indices.end(), {a, b, c});
  }
  // Rows of rings around the axis, each ring (w, radius, normal's w part, t) joined to the next.
  // A ring of radius 0 (a pole, a cone's apex) gets one triangle per segment and so one vertex
  // per segment, at the segment's middle, rather than a seam vertex no triangle would use.
  struct Ring {
    double w, radius, normalRadial, normalAxial, t;
  };
  // Rings must come top first: the winding of each band assumes that the next ring lies lower, and
  // reversing the list would turn the faces inward.
  void lathe(const std::vector<Ring>& rings) {
    std::vector<uint32_t> starts;
    for (const Ring& r : rings) {
      bool pole = r.radius == 0;
      starts.push_back(static_cast<uint32_t>(a_.positions.size() / 3));
      // An ordinary ring has 33 vertices: the last repeats the first's position with s = 1 instead
      // of 0, so the texture does not run backwards across the closing segment. A pole has 32,
      // with s = 0.5/32, 1.5/32 and so on.
      for (int j = 0; j <= kSegments - pole; ++j) {
        double s = (j + (pole ? 0.5 : 0.0)) / kSegments;
        double theta = 2 * kPi * s, c = std::cos(theta), sn = std::sin(theta);
        vertex(r.radius * c, r.radius * sn, r.w, r.normalRadial * c, r.normalRadial * sn,
               r.normalAxial, s, r.t);
      }
    }
    // Rings run from the top down.
    for (size_t i = 0; i + 1 < rings.size(); ++i)
      for (uint32_t j = 0; j < kSegments; ++j) {
        uint32_t a = starts[i] + j, b = starts[i + 1] + j;
        // Two full rings give two triangles per segment. If one is a pole, the triangle that would
        // collapse there is dropped, and between two poles nothing is drawn. The index a + 1 is
        // used only when the upper ring is full, b + 1 only when the lower one is.
        if (rings[i].radius != 0 && rings[i + 1].radius != 0) {
          triangle(a, b, a + 1);
          triangle(a + 1, b, b + 1);
        } else if (rings[i].radius != 0) {
          triangle(a, b, a + 1);
        } else if (rings[i + 1].radius != 0) {
          triangle(a, b, b + 1);
        }
      }
  }
  // A disc across the axis at w, facing +w (up) or -w.
  void cap(double w, double radius, bool up) {
    double nw = up ? 1 : -1;
    // The cap has vertices of its own, even where its rim meets a wall, because its normals point
    // along the axis and sharing would smooth the edge.
    uint32_t center = vertex(0, 0, w, 0, 0, nw, 0.5, 0.5);
    for (int j = 0; j <= kSegments; ++j) {
      double theta = 2 * kPi * j / kSegments, c = std::cos(theta), s = std::sin(theta);
      vertex(radius * c, radius * s, w, 0, 0, nw, 0.5 + 0.5 * c, 0.5 + 0.5 * s);
    }
    for (int j = 0; j < kSegments; ++j) {
      uint32_t a = center + 1 + j;
      // The rim runs counter-clockwise seen from +w, so the downward cap swaps two corners to face
      // -w.
      if (up)
        triangle(center, a, a + 1);
      else
        triangle(center, a + 1, a);
    }
  }

 private:
  GeometryArrays& a_;
  int axis_;
};

// Every face gets four vertices of its own, 24 in all, so that normals stay flat and each face
// spans the whole texture.
void buildCube(Builder& b, double half) {
  // Each face: its normal axis and sign; corners counter-clockwise seen from outside.
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {1, -1}) {
      double n[3] = {0, 0, 0};
      n[axis] = sign;
      int i = (axis + 1) % 3, j = (axis + 2) % 3;
      uint32_t first = 0;
      const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k) {
        double p[3];
        p[axis] = sign * half;
        // The sign mirrors this coordinate on negative faces. Without it their corners would run
        // clockwise seen from outside and the faces would point inward.
        p[i] = corners[k][0] * half * sign;
        p[j] = corners[k][1] * half;
        uint32_t v = b.vertex(p[0], p[1], p[2], n[0], n[1], n[2], k == 1 || k == 2, k >= 2);
        if (k == 0) first = v;
      }
      b.triangle(first, first + 1, first + 2);
      b.triangle(first, first + 2, first + 3);
    }
}

// Makes 2 * halfRings + 1 rings, or one more when the offsets differ: 17 for a sphere with
// halfRings 8, 18 for a capsule with a straight part.
std::vector<Builder::Ring> sphereRings(double radius, double offsetTop, double offsetBottom,
                                       int halfRings) {
  // From the top pole to the bottom one; a capsule's two halves sit apart along the axis.
  std::vector<Builder::Ring> rings;
  for (int i = 0; i <= 2 * halfRings; ++i) {
    double phi = kPi * i / (2 * halfRings);
    // The radius is set to exactly 0 at both ends because sin(pi) in floating point is a tiny
    // nonzero number, and lathe recognises a pole only by comparing with 0.
    double w = radius * std::cos(phi),
           r = i == 0 || i == 2 * halfRings ? 0 : radius * std::sin(phi);
    double t = 1 - double(i) / (2 * halfRings);
    if (i < halfRings || (i == halfRings && offsetTop == offsetBottom)) {
      rings.push_back({w + offsetTop, r, std::sin(phi), std::cos(phi), t});
    } else if (i == halfRings) {
      // The equator is emitted twice, once per half, and the band lathe draws between the two
      // rings is the capsule's straight wall.
      rings.push_back({w + offsetTop, r, 1, 0, t});
      rings.push_back({w + offsetBottom, r, 1, 0, t});
    } else {
      rings.push_back({w + offsetBottom, r, std::sin(phi), std::cos(phi), t});
    }
  }
  return rings;
}

}  // namespace

std::optional<ImplicitShape> implicitShapeOf(std::string_view type) {
  if (type == "Cube") return ImplicitShape::Cube;
  if (type == "Sphere") return ImplicitShape::Sphere;
  if (type == "Cylinder") return ImplicitShape::Cylinder;
  if (type == "Cone") return ImplicitShape::Cone;
  if (type == "Capsule") return ImplicitShape::Capsule;
  if (type == "Plane") return ImplicitShape::Plane;
  return std::nullopt;
}

// Works from the sizes without tessellating. Absolute values keep the half extents from going
// negative when a size is.
Box implicitBounds(const Stage& stage, uint32_t prim, ImplicitShape shape) {
  Dimensions d = dimensionsOf(stage, prim, shape);
  double u = d.radius, v = d.radius, w = d.height / 2;
  switch (shape) {
    case ImplicitShape::Cube:
      u = v = w = std::fabs(d.size) / 2;
      break;
    case ImplicitShape::Sphere:
      u = v = w = std::fabs(d.radius);
      break;
    case ImplicitShape::Cylinder:
    case ImplicitShape::Cone:
      u = v = std::fabs(d.radius);
      w = std::fabs(d.height) / 2;
      break;
    case ImplicitShape::Capsule:
      u = v = std::fabs(d.radius);
      // The height covers only the straight part, so each round end adds a radius: height 1 and
      // radius 0.5 reach 1 each way.
      w = std::fabs(d.height) / 2 + std::fabs(d.radius);
      break;
    case ImplicitShape::Plane: {
      bool turned = d.axis != 2;  // width lies along v, length along u
      u = std::fabs(turned ? d.length : d.width) / 2;
      v = std::fabs(turned ? d.width : d.length) / 2;
      w = 0;
      break;
    }
  }
  Box box;
  // Two opposite corners are enough, since toStage only reorders coordinates.
  box.add(toStage(d.axis, -u, -v, -w));
  box.add(toStage(d.axis, u, v, w));
  return box;
}

// The key is raw bytes, possibly with zeros inside, so compare it as a whole string and not as
// text. Anything new that changes the tessellation has to be added here, or differing shapes would
// share a key.
std::string implicitKey(const Stage& stage, uint32_t prim, ImplicitShape shape,
                        std::span<const uint32_t> ancestors) {
  Dimensions d = dimensionsOf(stage, prim, shape);
  std::string key;
  auto add = [&](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  key += static_cast<char>(shape);
  key += static_cast<char>(d.axis);
  for (double v : {d.size, d.radius, d.height, d.width, d.length}) add(v);
  if (auto color = colorOf(stage, prim, ancestors))
    for (double c : *color) add(c);
  return key;
}

GeometryRead readImplicit(const Stage& stage, uint32_t prim, ImplicitShape shape,
                          std::span<const uint32_t> ancestors, uint64_t triangleBudget) {
  Dimensions d = dimensionsOf(stage, prim, shape);
  GeometryRead out;
  out.arrays.uvSets = {"st"};
  // Must come before any vertex is added, as the builder writes to the first UV list.
  out.arrays.uvs.resize(1);
  Builder b(out.arrays, d.axis);
  switch (shape) {
    case ImplicitShape::Cube:
      buildCube(b, d.size / 2);
      break;
    case ImplicitShape::Sphere:
      b.lathe(sphereRings(d.radius, 0, 0, kRings / 2));
      break;
    case ImplicitShape::Capsule:
      b.lathe(sphereRings(d.radius, d.height / 2, -d.height / 2, kCapRings));
      break;
    case ImplicitShape::Cylinder:
      b.lathe({{d.height / 2, d.radius, 1, 0, 1}, {-d.height / 2, d.radius, 1, 0, 0}});
      b.cap(d.height / 2, d.radius, true);
      b.cap(-d.height / 2, d.radius, false);
      break;
    case ImplicitShape::Cone: {
      double slant = std::hypot(d.height, d.radius);
      // The side normal is at right angles to the slope: height 4 and radius 3 give slant 5,
      // radial 0.8 and axial 0.6. With both sizes 0 it points along the axis, avoiding a division
      // by zero.
      double radial = slant > 0 ? d.height / slant : 0, axial = slant > 0 ? d.radius / slant : 1;
      // The apex ring has radius 0: one triangle per segment.
      b.lathe({{d.height / 2, 0, radial, axial, 1}, {-d.height / 2, d.radius, radial, axial, 0}});
      b.cap(-d.height / 2, d.radius, false);
      break;
    }
    case ImplicitShape::Plane: {
      bool turned = d.axis != 2;
      // Swapping keeps width on stage X when the axis is Y: width 4 and length 2 give hu = 1 along
      // Z and hv = 2 along X.
      double hu = (turned ? d.length : d.width) / 2, hv = (turned ? d.width : d.length) / 2;
      uint32_t first = b.vertex(-hu, -hv, 0, 0, 0, 1, 0, 0);
      b.vertex(hu, -hv, 0, 0, 0, 1, 1, 0);
      b.vertex(hu, hv, 0, 0, 0, 1, 1, 1);
      b.vertex(-hu, hv, 0, 0, 0, 1, 0, 1);
      b.triangle(first, first + 1, first + 2);
      b.triangle(first, first + 2, first + 3);
      break;
    }
  }
  GeometryArrays& a = out.arrays;
  out.triangles = a.indices.size() / 3;
  if (out.triangles == 0) {  // a shape of radius 0
    out.arrays = {};
    return out;
  }
  // The count stays in the result while the arrays are dropped, so the caller can see how many
  // triangles were needed. A count equal to the budget is still drawn.
  if (out.triangles > triangleBudget) {
    out.status = GeometryRead::Status::OverBudget;
    out.arrays = {};
    return out;
  }
  out.status = GeometryRead::Status::Drawn;
  // The single colour is repeated for each vertex, because the arrays hold colours per vertex.
  if (auto color = colorOf(stage, prim, ancestors))
    for (size_t v = 0; v < a.vertexCount(); ++v)
      for (double c : *color) a.colors.push_back(static_cast<float>(c));
  a.groups.push_back({0, static_cast<uint32_t>(a.indices.size()), ""});
  for (uint32_t i : a.indices) a.maxIndex = std::max(a.maxIndex, i);
  a.bounds = implicitBounds(stage, prim, shape);
  return out;
}

}  // namespace usd
