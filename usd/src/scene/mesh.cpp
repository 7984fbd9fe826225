/*
 * Turns a polygon mesh prim into indexed triangles with positions, normals, UV sets and colours.
 * `readTopology` comes first for both entry points: it checks every count and index once, so the
 * later steps can index points and corners without further tests. `readMesh` then reads the
 * primvars, decides from them whether vertices stand for points or for face corners, and fills all
 * vertex arrays through that one mapping. Triangles follow, grouped by bound subset, and normals
 * last. `checkMesh` stops after the topology and the bounds, and hands back a fault where
 * `readMesh` throws.
 */
#include "scene/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "compose/property_names.hpp"
#include "io/errors.hpp"
#include "scene/attribute_data.hpp"
#include "scene/primvar.hpp"

namespace usd {
namespace {

[[noreturn]] void fail(const Stage& stage, uint32_t prim, const std::string& why) {
  throw ReadError("mesh " + stage.prim(prim).path.text() + ": " + why);
}

// Corners are numbered through all faces in order: face f owns `counts[f]` of them from
// `faceStart[f]`, and `indices` gives the point of each. Undrawn faces keep their corners, so
// per-corner data still lines up.
struct Topology {
  NumberArray<float> points;
  NumberArray<int32_t> counts, indices;
  std::vector<uint32_t> faceStart;  // first corner of each face
  std::vector<bool> drawn;          // not a hole, and at least a triangle
  size_t pointCount = 0, corners = 0;
  uint64_t triangles = 0;
  std::string fault;  // why the mesh cannot be drawn; the rest is then incomplete
};

Topology readTopology(const Stage& stage, uint32_t prim) {
  Topology t;
  ResolvedValue points = stage.attribute(prim, "points");
  // Absent points are no fault at this step; a face that then names a point is caught by the index
  // check below.
  if (points && !numbersOf(points, Shape::Vec3)) {
    t.fault = "points are not 3-component vectors";
    return t;
  }
  t.points = arrayOf<float>(points, Shape::Vec3);
  t.pointCount = t.points.size() / 3;
  t.counts = arrayOf<int32_t>(stage.attribute(prim, "faceVertexCounts"), Shape::Scalar);
  t.indices = arrayOf<int32_t>(stage.attribute(prim, "faceVertexIndices"), Shape::Scalar);
  size_t faces = t.counts.size();
  t.faceStart.resize(faces);
  t.drawn.assign(faces, true);
  for (size_t f = 0; f < faces; ++f) {
    int32_t c = t.counts[f];
    if (c < 0) {
      t.fault = "face " + std::to_string(f) + " has " + std::to_string(c) + " vertices";
      return t;
    }
    t.faceStart[f] = static_cast<uint32_t>(t.corners);
    t.corners += static_cast<size_t>(c);
    // Tested after each face, so a huge count ends the loop at once. Counts 4 and 3 start at
    // corners 0 and 4 and need 7 indices; surplus indices are ignored.
    if (t.corners > t.indices.size()) {
      t.fault = "faceVertexCounts name more vertices than the " + std::to_string(t.indices.size()) +
                " of faceVertexIndices";
      return t;
    }
    // A face of fewer than three corners is skipped later, but it has already advanced `corners`,
    // so the faces after it keep their places.
    if (c < 3) t.drawn[f] = false;
  }
  // Corners of undrawn faces are checked too: one bad index anywhere makes the whole mesh faulty.
  for (size_t i = 0; i < t.corners; ++i) {
    int32_t p = t.indices[i];
    if (p < 0 || static_cast<size_t>(p) >= t.pointCount) {
      t.fault = "face vertex index " + std::to_string(p) + " names no point (the mesh has " +
                std::to_string(t.pointCount) + ")";
      return t;
    }
  }
  // Hole numbers outside the mesh are ignored and repeated ones do no harm. They must be applied
  // before the triangles are counted.
  auto holes = arrayOf<int32_t>(stage.attribute(prim, "holeIndices"), Shape::Scalar);
  for (size_t i = 0; i < holes.size(); ++i)
    if (holes[i] >= 0 && static_cast<size_t>(holes[i]) < faces) t.drawn[holes[i]] = false;
  // A fan over n corners has n - 2 triangles, a quad 2. Drawn faces have at least three corners,
  // so the subtraction cannot go below 1.
  for (size_t f = 0; f < faces; ++f)
    if (t.drawn[f]) t.triangles += static_cast<uint64_t>(t.counts[f]) - 2;
  return t;
}

// The box of the points that drawn faces use. A point that is not finite would make the box
// useless for framing the scene: it is counted instead.
Box pointBounds(const Topology& t, size_t& notFinite) {
  // Marking points first means a shared point is counted once, and points that no drawn face uses
  // do not widen the box.
  std::vector<bool> used(t.pointCount, false);
  for (size_t f = 0; f < t.counts.size(); ++f)
    if (t.drawn[f])
      for (int32_t k = 0; k < t.counts[f]; ++k) used[t.indices[t.faceStart[f] + k]] = true;
  Box box;
  notFinite = 0;
  for (size_t p = 0; p < t.pointCount; ++p) {
    if (!used[p]) continue;
    Vec3 v{t.points[p * 3], t.points[p * 3 + 1], t.points[p * 3 + 2]};
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
      box.add(v);
    else
      ++notFinite;
  }
  return box;
}

// Adds the cross product of edges ab and ac to `n`. Its length is twice the triangle's area, so in
// a sum larger triangles weigh more.
void addCross(float* n, const float* a, const float* b, const float* c) {
  float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  n[0] += uy * vz - uz * vy;
  n[1] += uz * vx - ux * vz;
  n[2] += ux * vy - uy * vx;
}

// A sum of zero or non-finite length is left as it is, since dividing would not give a direction.
void normalizeAll(std::vector<float>& n) {
  for (size_t i = 0; i + 2 < n.size(); i += 3) {
    float len = std::sqrt(n[i] * n[i] + n[i + 1] * n[i + 1] + n[i + 2] * n[i + 2]);
    if (len > 0 && std::isfinite(len)) {
      n[i] /= len;
      n[i + 1] /= len;
      n[i + 2] /= len;
    }
  }
}

// The usual names first, in order of preference, then every other primvar that holds texture
// coordinates: typed as such, or pairs of numbers given per point or per face corner.
std::vector<std::string> uvSetNames(const Stage& stage, uint32_t prim) {
  std::vector<std::string> names(std::begin(kUvSetNames), std::end(kUvSetNames));
  for (const std::string& property : propertyNames(stage, prim)) {
    // An ":indices" property is the index list of another primvar, not a set of its own. The 9
    // below is the length of "primvars:".
    if (!property.starts_with("primvars:") || property.ends_with(":indices")) continue;
    std::string name = property.substr(9);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    const Value* type = stage.propertyField(prim, property, fields::kTypeName);
    const std::string* typeName = type ? textOf(*type) : nullptr;
    if (!typeName) continue;
    bool coordinates = typeName->starts_with("texCoord2") && typeName->ends_with("[]");
    if (!coordinates &&
        (*typeName == "float2[]" || *typeName == "double2[]" || *typeName == "half2[]")) {
      // Plain number pairs might be anything, so they count only when their interpolation is
      // authored and gives a value per point or per corner.
      const Value* v = stage.propertyField(prim, property, "interpolation");
      const std::string* interpolation = v ? textOf(*v) : nullptr;
      coordinates = interpolation && (*interpolation == "vertex" || *interpolation == "varying" ||
                                      *interpolation == "faceVarying");
    }
    if (coordinates) names.push_back(name);
  }
  return names;
}

}  // namespace

// With a fault, the bounds stay empty and `notFinite` stays 0, because the topology is then
// incomplete.
MeshCheck checkMesh(const Stage& stage, uint32_t prim) {
  Topology t = readTopology(stage, prim);
  MeshCheck check;
  check.fault = std::move(t.fault);
  if (check.fault.empty()) check.bounds = pointBounds(t, check.notFinite);
  return check;
}

GeometryRead readMesh(const Stage& stage, uint32_t prim, const std::vector<BoundSubset>& subsets,
                      std::span<const uint32_t> ancestors, uint64_t triangleBudget) {
  GeometryRead out;
  Topology t = readTopology(stage, prim);
  if (!t.fault.empty()) fail(stage, prim, t.fault);
  out.triangles = t.triangles;
  if (t.triangles == 0) return out;
  // The budget is tested before any primvar is read or vertex built, so a mesh that is too large
  // costs no more than its topology. The triangle count is already set for the caller to report.
  if (t.triangles > triangleBudget) {
    out.status = GeometryRead::Status::OverBudget;
    return out;
  }
  out.status = GeometryRead::Status::Drawn;
  size_t faces = t.counts.size();
  PrimvarShape shape{faces, t.pointCount, t.corners};
  bool leftHanded = false;
  if (const std::string* o = tokenOf(stage.attribute(prim, "orientation")))
    leftHanded = *o == "leftHanded";
  // A mesh that authors no scheme counts as subdivided, and so gets smooth normals when it has
  // none of its own.
  std::string scheme = "catmullClark";
  if (const std::string* s = tokenOf(stage.attribute(prim, "subdivisionScheme"))) scheme = *s;

  // "primvars:normals" wins over "normals". The second call passes no ancestors and takes
  // unauthored interpolation as one value per point.
  auto normals = readPrimvar(stage, prim, "primvars:normals", Shape::Vec3, shape,
                             Interpolation::Constant, ancestors);
  if (!normals)
    normals = readPrimvar(stage, prim, "normals", Shape::Vec3, shape, Interpolation::Vertex);
  std::vector<Primvar> uvs;
  GeometryArrays& a = out.arrays;
  for (const std::string& name : uvSetNames(stage, prim))
    if (auto uv = readPrimvar(stage, prim, "primvars:" + name, Shape::Vec2, shape,
                              Interpolation::Constant, ancestors)) {
      a.uvSets.push_back(name);
      uvs.push_back(std::move(*uv));
    }
  auto colors = readPrimvar(stage, prim, "primvars:displayColor", Shape::Vec3, shape,
                            Interpolation::Constant, ancestors);
  // Flat shading needs vertices per corner, because a point shared by two faces would need two
  // normals.
  bool flat = !normals && scheme == "none";
  bool perCorner =
      flat || (normals && normals->variesPerFace()) || (colors && colors->variesPerFace());
  for (const Primvar& uv : uvs) perCorner = perCorner || uv.variesPerFace();

  // Vertices: one per point, or one per corner of each drawn face.
  std::vector<uint32_t> cornerVertex;
  // A closed cube of 8 points and 6 quads has 8 vertices when shared by point and 24 when split by
  // corner.
  size_t vertices = t.pointCount;
  if (perCorner) {
    // Corners of undrawn faces keep 0, which is never used because every later loop skips those
    // faces.
    cornerVertex.assign(t.corners, 0);
    vertices = 0;
    for (size_t f = 0; f < faces; ++f)
      if (t.drawn[f])
        for (int32_t k = 0; k < t.counts[f]; ++k) cornerVertex[t.faceStart[f] + k] = vertices++;
  }
  // Per point, the face and corner arguments name nothing. That works because no primvar varies
  // per face in that case, so `Primvar::element` ignores both.
  auto forEachVertex = [&](auto fn) {  // fn(vertex, face, corner, point); face is -1 per point
    if (!perCorner) {
      for (size_t p = 0; p < t.pointCount; ++p) fn(p, SIZE_MAX, SIZE_MAX, p);
      return;
    }
    for (size_t f = 0; f < faces; ++f)
      if (t.drawn[f])
        for (int32_t k = 0; k < t.counts[f]; ++k) {
          size_t corner = t.faceStart[f] + k;
          fn(cornerVertex[corner], f, corner, static_cast<size_t>(t.indices[corner]));
        }
  };
  a.positions.resize(vertices * 3);
  forEachVertex([&](size_t v, size_t, size_t, size_t p) {
    for (int i = 0; i < 3; ++i) a.positions[v * 3 + i] = t.points[p * 3 + i];
  });
  // Resolves interpolation and indices for each vertex, leaving a plain array of `width` numbers
  // per vertex in the same order as the positions.
  auto expand = [&](const Primvar& pv, std::vector<float>& dst) {
    unsigned width = pv.width;
    dst.resize(vertices * width);
    forEachVertex([&](size_t v, size_t f, size_t corner, size_t p) {
      const float* src = pv.element(f, p, corner);
      for (unsigned i = 0; i < width; ++i) dst[v * width + i] = src[i];
    });
  };
  // `uvs` was filled in step with `a.uvSets`, so the arrays added here match the names by
  // position.
  for (const Primvar& uv : uvs) expand(uv, a.uvs.emplace_back());
  if (colors) expand(*colors, a.colors);

  // Triangles, bound subsets' faces first.
  std::vector<bool> claimed(faces, false);
  // Fans from the first corner: a quad 0 1 2 3 gives (0, 1, 2) and (0, 2, 3), or (0, 2, 1) and (0,
  // 3, 2) when left-handed.
  auto addFace = [&](size_t f) {
    uint32_t start = t.faceStart[f];
    auto vertexOf = [&](uint32_t corner) {
      return perCorner ? cornerVertex[corner] : static_cast<uint32_t>(t.indices[corner]);
    };
    for (int32_t k = 1; k + 1 < t.counts[f]; ++k) {
      uint32_t b = vertexOf(start + k), c = vertexOf(start + k + 1);
      a.indices.push_back(vertexOf(start));
      a.indices.push_back(leftHanded ? c : b);
      a.indices.push_back(leftHanded ? b : c);
    }
  };
  // A group begins where the last one ended, counted in indices rather than triangles: 2 triangles
  // then 3 give {0, 6} and {6, 9}. A subset that added no faces gets no group, so it must be
  // called right after its faces are added.
  auto closeGroup = [&](std::string name) {
    uint32_t start = a.groups.empty() ? 0 : a.groups.back().start + a.groups.back().count;
    auto count = static_cast<uint32_t>(a.indices.size()) - start;
    if (count) a.groups.push_back({start, count, std::move(name)});
  };
  a.indices.reserve(t.triangles * 3);
  for (const BoundSubset& subset : subsets) {
    auto faceList = arrayOf<int64_t>(stage.attribute(subset.prim, "indices"), Shape::Scalar);
    for (size_t i = 0; i < faceList.size(); ++i) {
      int64_t f = faceList[i];
      // The first subset to name a face keeps it. Later mentions are skipped, so each drawn face
      // is emitted once and the reserved size is exact.
      if (f < 0 || static_cast<size_t>(f) >= faces || !t.drawn[f] || claimed[f]) continue;
      claimed[f] = true;
      addFace(static_cast<size_t>(f));
    }
    closeGroup(subset.name);
  }
  for (size_t f = 0; f < faces; ++f)
    if (t.drawn[f] && !claimed[f]) addFace(f);
  // Faces that no subset claimed form the last group, marked by an empty name.
  closeGroup("");

  // Normals: authored, or smooth from the triangles around each point, or flat per face.
  if (normals) {
    expand(*normals, a.normals);
  } else if (flat) {
    // `flat` implies vertices per corner, so `cornerVertex` is filled and no two faces write to
    // the same normal.
    a.normals.assign(vertices * 3, 0.f);
    for (size_t f = 0; f < faces; ++f) {
      if (!t.drawn[f]) continue;
      const uint32_t* corner = &cornerVertex[t.faceStart[f]];
      const float* p = a.positions.data();
      float n[3] = {0, 0, 0};
      // Summing the whole fan still gives a direction when the first three corners lie on a line.
      // The swap for left-handed meshes matches `addFace`, so normals agree with the winding.
      for (int32_t k = 1; k + 1 < t.counts[f]; ++k)
        addCross(n, p + corner[0] * 3, p + corner[leftHanded ? k + 1 : k] * 3,
                 p + corner[leftHanded ? k : k + 1] * 3);
      for (int32_t k = 0; k < t.counts[f]; ++k)
        for (int j = 0; j < 3; ++j) a.normals[corner[k] * 3 + j] = n[j];
    }
    normalizeAll(a.normals);
  } else {
    // Normals are summed per point, not per vertex. Where corners were split for UVs or colours,
    // all vertices of a point then get the same normal and no shading seam appears.
    std::vector<float> perPoint(t.pointCount * 3, 0.f);
    for (size_t f = 0; f < faces; ++f) {
      if (!t.drawn[f]) continue;
      const int32_t* corner = &t.indices.items()[t.faceStart[f]];
      for (int32_t k = 1; k + 1 < t.counts[f]; ++k) {
        int32_t i0 = corner[0], i1 = corner[leftHanded ? k + 1 : k],
                i2 = corner[leftHanded ? k : k + 1];
        float n[3] = {0, 0, 0};
        const float* p = t.points.items().data();
        addCross(n, p + i0 * 3, p + i1 * 3, p + i2 * 3);
        for (int32_t i : {i0, i1, i2})
          for (int j = 0; j < 3; ++j) perPoint[i * 3 + j] += n[j];
      }
    }
    normalizeAll(perPoint);
    a.normals.resize(vertices * 3);
    forEachVertex([&](size_t v, size_t, size_t, size_t p) {
      for (int j = 0; j < 3; ++j) a.normals[v * 3 + j] = perPoint[p * 3 + j];
    });
  }

  // The largest index in use can be below the vertex count less one, since points that no drawn
  // face uses still have vertices when shared by point.
  for (uint32_t i : a.indices) a.maxIndex = std::max(a.maxIndex, i);
  size_t notFinite = 0;
  // The count of non-finite points is dropped here; `checkMesh` is the call that reports it.
  a.bounds = pointBounds(t, notFinite);
  return out;
}

}  // namespace usd
