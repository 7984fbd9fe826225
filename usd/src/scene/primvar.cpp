/*
 * Finds a primvar on a prim or its ancestors and checks that it fits the mesh before handing it
 * out. `primvarSource` settles which prim holds it, and `readPrimvar` then takes values,
 * interpolation and indices from that one prim. The size checks are what allow `Primvar::element`
 * to read without bounds tests.
 */
#include "scene/primvar.hpp"

#include "compose/property_names.hpp"

namespace usd {
namespace {

// An interpolation that is absent or not text counts as constant.
bool isConstant(const Stage& stage, uint32_t prim, const std::string& name) {
  const Value* v = stage.propertyField(prim, name, "interpolation");
  const std::string* token = v ? textOf(*v) : nullptr;
  return !token || *token == "constant";
}

}  // namespace

uint32_t primvarSource(const Stage& stage, uint32_t prim, const std::string& name,
                       std::span<const uint32_t> ancestors) {
  if (stage.attribute(prim, name)) return prim;
  // Only names in the "primvars:" namespace are inherited; a plain attribute such as "normals"
  // must be on the prim itself.
  if (!name.starts_with("primvars:")) return kNoPrim;
  for (uint32_t a : ancestors)
    if (stage.attribute(a, name)) return isConstant(stage, a, name) ? a : kNoPrim;
  return kNoPrim;
}

bool holdsInheritedPrimvars(const Stage& stage, uint32_t prim) {
  // Index lists are passed over because one without an interpolation of its own would look
  // constant.
  for (const std::string& property : propertyNames(stage, prim))
    if (property.starts_with("primvars:") && !property.ends_with(":indices") &&
        isConstant(stage, prim, property))
      return true;
  return false;
}

std::optional<Primvar> readPrimvar(const Stage& stage, uint32_t prim, const std::string& name,
                                   Shape shape, const PrimvarShape& mesh, Interpolation fallback,
                                   std::span<const uint32_t> ancestors) {
  uint32_t source = primvarSource(stage, prim, name, ancestors);
  if (source == kNoPrim) return std::nullopt;
  // The caller's fallback describes the mesh's own data; an inherited primvar can only be
  // constant.
  if (source != prim) fallback = Interpolation::Constant;
  prim = source;
  ResolvedValue value = stage.attribute(prim, name);
  const Numbers* numbers = numbersOf(value, shape);
  if (!numbers) return std::nullopt;
  Primvar pv;
  pv.width = componentCount(shape);
  pv.values = NumberArray<float>::of(*numbers);
  pv.interpolation = fallback;
  if (const Value* v = stage.propertyField(prim, name, "interpolation"))
    if (const std::string* token = textOf(*v)) {
      // An unknown token leaves the fallback in place. "varying" is read like "vertex", one value
      // per point.
      if (*token == "constant") pv.interpolation = Interpolation::Constant;
      if (*token == "uniform") pv.interpolation = Interpolation::Uniform;
      if (*token == "vertex" || *token == "varying") pv.interpolation = Interpolation::Vertex;
      if (*token == "faceVarying") pv.interpolation = Interpolation::FaceVarying;
    }
  // Two quads sharing an edge need 2 elements per face, 6 per point or 8 per corner.
  size_t needed = pv.interpolation == Interpolation::Constant  ? 1
                  : pv.interpolation == Interpolation::Uniform ? mesh.faces
                  : pv.interpolation == Interpolation::Vertex  ? mesh.points
                                                               : mesh.corners;
  // Counted in elements, not floats: 12 floats of width 3 are 4 elements.
  size_t available = pv.values.size() / pv.width;
  ResolvedValue indices = stage.attribute(prim, name + ":indices");
  if (indices) {
    pv.indices = arrayOf<int32_t>(indices, Shape::Scalar);
    pv.indexed = true;
    // With indices, the list must cover the mesh while the values may be fewer. Entries past
    // `needed` are never read, so they are not checked.
    if (pv.indices.size() < needed) return std::nullopt;
    for (size_t i = 0; i < needed; ++i)
      if (pv.indices[i] < 0 || static_cast<size_t>(pv.indices[i]) >= available) return std::nullopt;
  } else if (available < needed || available == 0) {
    // The test for no values at all matters when the mesh needs none, as with zero faces.
    return std::nullopt;
  }
  return pv;
}

}  // namespace usd
