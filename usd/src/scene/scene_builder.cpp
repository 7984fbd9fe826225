// The walk that turns a composed stage into instances: depth first in composed order, with an
// explicit list (namespaces may be deep), through instance prototypes and point instancers.
#include <unordered_map>
#include <unordered_set>

#include "scene/attribute_data.hpp"
#include "scene/mesh.hpp"
#include "scene/primvar.hpp"
#include "scene/scene.hpp"
#include "scene/xform.hpp"

namespace usd {
namespace {

// Set from the type name in info(). Other covers every type without a case of its own: such a prim
// draws nothing, but its children are still walked. Only Instancer ends the descent.
enum class PrimKind : uint8_t { Other, Mesh, Implicit, Instancer, Unsupported };

// Point-instancer entries the walk visits at most: this many per instance it may place, and
// this many more.
constexpr uint64_t kEntriesPerInstance = 16;
// With maxInstances at 1000 the walk takes at most 16 * 1000 + 1,000,000 = 1,016,000 entries, so a
// small limit still leaves room for instancers with many hidden entries.
constexpr uint64_t kEntries = 1'000'000;
// Also stored in geometryByKey_ for a faulty mesh, so that later prims with the same key are
// turned away without checking the mesh again.
constexpr uint32_t kNoGeometry = UINT32_MAX;
// Meshes reported one by one; the rest are counted in one more warning.
constexpr size_t kMeshWarnings = 5;
// Only Default and Render are drawn. A prim that authors none takes the purpose of its parent in
// the walk.
enum class Purpose : uint8_t { Default, Render, Proxy, Guide };

// Geometry types the module does not draw, counted by `prim-unsupported`.
bool isUnsupportedGeometry(const std::string& type) {
  return type == "BasisCurves" || type == "NurbsCurves" || type == "HermiteCurves" ||
         type == "Points" || type == "NurbsPatch" || type == "Volume" || type == "TetMesh";
}

// `authored` is set only together with `material`, so an authored binding always names a prim of
// the stage.
struct Binding {
  bool authored = false;
  uint32_t material = kNoPrim;
  bool strongerThanDescendants = false;
};

// What the walk needs of a prim, read once however often instances place it.
struct PrimInfo {
  bool ready = false;
  bool skipped = false;  // inactive, abstract or never defined: neither it nor what lies below
  bool invisible = false;
  std::optional<Purpose> purpose;  // as authored
  PrimKind kind = PrimKind::Other;
  ImplicitShape shape = ImplicitShape::Cube;
  LocalTransform xform;
  bool doubleSided = false;
  Binding preview, all;  // direct material bindings
};

// One step of the chain from a root prim down to the prim being visited, with transform and
// purpose already resolved for this placement. The same prim can appear with other values when
// another instance places it.
struct Ancestor {
  uint32_t prim;
  Mat4 world;
  Purpose purpose;
};

// A point instancer's arrays, shared by the walk's entries for its instances.
struct Instancer {
  // The instancer's own depth; its prototypes are visited one deeper, as if they were its
  // children.
  size_t depth;
  std::string path;
  Mat4 world;
  std::vector<uint32_t> prototypes;
  NumberArray<int32_t> protoIndices;
  NumberArray<float> positions, orientations, scales;
  NumberArray<int64_t> ids;
  std::unordered_set<int64_t> hidden;
  // Entries that can be placed. Every array that is not empty holds at least this many, which lets
  // visitEntry index them unchecked.
  size_t count = 0;
};

// An item of the walk: a prim to visit, or the next instance of a point instancer.
struct Visit {
  // Unused (kNoPrim) when `instancer` is set; run() tells the two kinds of item apart by that
  // pointer alone.
  uint32_t prim = kNoPrim;
  size_t depth = 0;
  std::string path;
  Mat4 parentWorld;
  bool prototypeRoot = false;  // a point instancer's prototype: drawn whatever its specifier
  std::shared_ptr<const Instancer> instancer;
  size_t entry = 0;
};

}  // namespace

// Fills the private lists of one Scene. Everything is appended and the caches last as long as the
// builder, so run() is meant for a single call on a fresh scene.
class SceneBuilder {
 public:
  SceneBuilder(Scene& scene, uint32_t maxInstances)
      : scene_(scene), stage_(*scene.stage_), maxInstances_(maxInstances) {
    // Sized once and never again: info() hands out references into this list, and materialOf keeps
    // a pointer into it while it reads further prims.
    info_.resize(stage_.primCount());
  }

  void run();

 private:
  const PrimInfo& info(uint32_t prim);
  Binding bindingOf(uint32_t prim, const char* relationship);
  void visitPrim(Visit& v, std::vector<Visit>& todo);
  void visitEntry(Visit& v, std::vector<Visit>& todo);
  std::shared_ptr<const Instancer> readInstancer(uint32_t prim, size_t depth,
                                                 const std::string& path, const Mat4& world);
  void place(uint32_t prim, const PrimInfo& pi, const std::string& path, const Mat4& world);
  // kNoGeometry for a mesh that cannot be drawn (reported once).
  uint32_t geometryOf(uint32_t prim, const PrimInfo& pi, const std::string& path);
  std::string geometryKey(uint32_t prim, const PrimInfo& pi,
                          const std::vector<uint32_t>& ancestors);
  // The prim's own subsets bound to materials (their bindings are the prim's, whatever geometry
  // it shares).
  const std::vector<BoundSubset>& subsetsOf(uint32_t prim);
  // The material bound to `first` (when given) and then the walk's current ancestors.
  uint32_t materialOf(uint32_t first);
  uint32_t materialIndex(uint32_t materialPrim);
  void countUnsupported(const std::string& type, const std::string& path);
  void addWarnings();

  Scene& scene_;
  const Stage& stage_;
  uint32_t maxInstances_;
  std::vector<PrimInfo> info_;
  // The chain of the current prim, indexed by depth, with the prim itself last. place, geometryOf
  // and materialOf read it instead of taking the chain as an argument, so they must run while
  // their prim is at its end.
  std::vector<Ancestor> ancestors_;
  std::unordered_map<std::string, uint32_t> geometryByKey_;
  std::unordered_map<uint32_t, uint32_t> materialByPrim_;
  std::unordered_map<uint32_t, bool> holdsPrimvars_;
  std::unordered_map<uint32_t, std::vector<BoundSubset>> subsetsByPrim_;
  std::string firstUnplaced_;
  // Set by either limit, on instances or on entries. Only the first prim or entry to be turned
  // away is kept in firstUnplaced_.
  bool limitReached_ = false;
  uint64_t entriesVisited_ = 0;
  size_t fallbackMaterials_ = 0;
  std::string firstFallback_;
  std::vector<std::pair<std::string, std::pair<size_t, std::string>>> unsupported_;
  std::vector<SceneWarning> meshFaults_, notFinite_;
};

// Takes the first target that resolves to a usable material; targets that are missing or of
// another type are passed over. Without one the binding counts as not authored, so an ancestor's
// binding can apply.
Binding SceneBuilder::bindingOf(uint32_t prim, const char* relationship) {
  Binding b;
  for (const Path& target : stage_.targets(prim, relationship)) {
    uint32_t material = stage_.find(target.text());
    if (material == kNoPrim) continue;
    // A material whose definition lies in a file not read here still counts as bound: it shows
    // as the fallback and is reported.
    const ComposedPrim& m = stage_.prim(material);
    if (m.typeName != "Material" && !(m.typeName.empty() && m.unreadableArc)) continue;
    b.authored = true;
    b.material = material;
    if (const Value* v = stage_.propertyField(prim, relationship, "bindMaterialAs"))
      if (const std::string* t = textOf(*v))
        b.strongerThanDescendants = *t == "strongerThanDescendants";
    break;
  }
  return b;
}

// Reads the prim on the first call and answers from info_ afterwards. Nothing here depends on the
// placement, which is why purpose stays as authored and the transform stays local.
const PrimInfo& SceneBuilder::info(uint32_t prim) {
  PrimInfo& pi = info_[prim];
  if (pi.ready) return pi;
  pi.ready = true;
  const ComposedPrim& p = stage_.prim(prim);
  pi.skipped = !p.active || p.specifier != Specifier::Def;
  if (const std::string* v = tokenOf(stage_.attribute(prim, "visibility")))
    pi.invisible = *v == "invisible";
  // An unknown token leaves purpose unset, so the prim inherits as if it had authored none.
  if (const std::string* v = tokenOf(stage_.attribute(prim, "purpose"))) {
    if (*v == "default") pi.purpose = Purpose::Default;
    if (*v == "render") pi.purpose = Purpose::Render;
    if (*v == "proxy") pi.purpose = Purpose::Proxy;
    if (*v == "guide") pi.purpose = Purpose::Guide;
  }
  if (p.typeName == "Mesh") {
    pi.kind = PrimKind::Mesh;
  } else if (auto shape = implicitShapeOf(p.typeName)) {
    pi.kind = PrimKind::Implicit;
    pi.shape = *shape;
  } else if (p.typeName == "PointInstancer") {
    pi.kind = PrimKind::Instancer;
  } else if (isUnsupportedGeometry(p.typeName)) {
    pi.kind = PrimKind::Unsupported;
  }
  pi.xform = localTransform(stage_, prim);
  if (auto d = scalarOf(stage_.attribute(prim, "doubleSided"))) pi.doubleSided = *d != 0;
  pi.preview = bindingOf(prim, "material:binding:preview");
  pi.all = bindingOf(prim, "material:binding");
  return pi;
}

void SceneBuilder::run() {
  std::vector<Visit> todo;
  // Prim 0 only supplies the roots; it is never visited, so it has no place in ancestors_.
  const auto& roots = stage_.prim(0).children;
  // Pushed in reverse because the list is taken from its back: the first root comes out first, and
  // its whole subtree is done before the second.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    todo.push_back({*it, 0, stage_.prim(*it).path.text(), Mat4(), false, nullptr, 0});
  while (!todo.empty()) {
    // Moved out before the visit, which pushes onto the same list and may reallocate it.
    Visit v = std::move(todo.back());
    todo.pop_back();
    if (v.instancer)
      visitEntry(v, todo);
    else
      visitPrim(v, todo);
  }
  addWarnings();
}

void SceneBuilder::visitPrim(Visit& v, std::vector<Visit>& todo) {
  const PrimInfo& pi = info(v.prim);
  // A prototype root may be an over or a class as long as it is active; prims below it must be
  // defined as usual. Returning here drops the whole subtree, so nothing under an invisible prim
  // can be shown again.
  if ((pi.skipped && !(v.prototypeRoot && stage_.prim(v.prim).active)) || pi.invisible) return;
  // The walk is depth first, so the first `depth` entries are still this prim's ancestors; the cut
  // removes what earlier siblings and their subtrees left behind.
  ancestors_.resize(v.depth);
  // The local transform acts first, then the parent's. A reset drops the parent's part altogether.
  Mat4 world = pi.xform.resetsStack ? pi.xform.matrix : pi.xform.matrix.then(v.parentWorld);
  Purpose purpose = pi.purpose ? *pi.purpose
                    : v.depth  ? ancestors_.back().purpose
                               : Purpose::Default;
  ancestors_.push_back({v.prim, world, purpose});
  // Purpose decides only whether this prim is drawn. The walk goes on below it, so a child that
  // authors "render" under a "guide" parent still appears.
  bool drawn = purpose == Purpose::Default || purpose == Purpose::Render;
  switch (pi.kind) {
    case PrimKind::Mesh:
    case PrimKind::Implicit:
      if (drawn) place(v.prim, pi, v.path, world);
      break;
    case PrimKind::Instancer: {
      // An instancer inside its own prototypes would place itself without end.
      for (size_t a = 0; a + 1 < ancestors_.size(); ++a)
        if (ancestors_[a].prim == v.prim) return;
      auto instancer = readInstancer(v.prim, v.depth, v.path, world);
      // An empty instancer gets no item, because visitEntry reads entry 0 without checking the
      // count.
      if (instancer->count) todo.push_back({kNoPrim, v.depth, "", Mat4(), false, instancer, 0});
      return;  // its prototypes are drawn through its instances only
    }
    case PrimKind::Unsupported:
      if (drawn) countUnsupported(stage_.prim(v.prim).typeName, v.path);
      break;
    case PrimKind::Other:
      break;
  }
  const ComposedPrim& p = stage_.prim(v.prim);
  // An instance has its children under its prototype. Their paths are still built from the
  // instance's path, so a child Geo seen through /A is reported as /A/Geo and every placement
  // keeps a path of its own.
  const auto& children = stage_.prim(p.prototype == kNoPrim ? v.prim : p.prototype).children;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    todo.push_back(
        {*it, v.depth + 1, v.path + "/" + stage_.prim(*it).path.name(), world, false, nullptr, 0});
}

std::shared_ptr<const Instancer> SceneBuilder::readInstancer(uint32_t prim, size_t depth,
                                                             const std::string& path,
                                                             const Mat4& world) {
  auto in = std::make_shared<Instancer>();
  in->depth = depth;
  in->path = path;
  in->world = world;
  // Targets that resolve to no prim are kept as kNoPrim: dropping them would shift the positions
  // that protoIndices refers to.
  for (const Path& target : stage_.targets(prim, "prototypes"))
    in->prototypes.push_back(stage_.find(target.text()));
  in->protoIndices = arrayOf<int32_t>(stage_.attribute(prim, "protoIndices"), Shape::Scalar);
  in->positions = arrayOf<float>(stage_.attribute(prim, "positions"), Shape::Vec3);
  ResolvedValue orientations = stage_.attribute(prim, "orientations");
  if (!numbersOf(orientations, Shape::Quat)) orientations = stage_.attribute(prim, "orientationsf");
  in->orientations = arrayOf<float>(orientations, Shape::Quat);
  in->scales = arrayOf<float>(stage_.attribute(prim, "scales"), Shape::Vec3);
  in->ids = arrayOf<int64_t>(stage_.attribute(prim, "ids"), Shape::Scalar);
  auto invisible = arrayOf<int64_t>(stage_.attribute(prim, "invisibleIds"), Shape::Scalar);
  // invisibleIds and inactiveIds have the same effect here, so both go into one set.
  for (size_t i = 0; i < invisible.size(); ++i) in->hidden.insert(invisible[i]);
  for (int64_t id : stage_.primIntList(prim, "inactiveIds")) in->hidden.insert(id);
  // Entries past the end of any shorter array place nothing.
  in->count = std::min(in->protoIndices.size(), in->positions.size() / 3);
  // An empty optional array sets no limit. With 10 protoIndices and 27 position floats the count
  // is min(10, 9) = 9; 20 orientation floats then lower it to 5.
  if (!in->orientations.empty()) in->count = std::min(in->count, in->orientations.size() / 4);
  if (!in->scales.empty()) in->count = std::min(in->count, in->scales.size() / 3);
  if (!in->ids.empty()) in->count = std::min(in->count, in->ids.size());
  return in;
}

// Handles one entry and queues the next, so an instancer has a single pending item in the list
// however many entries it has. Once the limit is reached nothing more is queued and the chain
// ends.
void SceneBuilder::visitEntry(Visit& v, std::vector<Visit>& todo) {
  const Instancer& in = *v.instancer;
  size_t i = v.entry;
  // Entries that place nothing (hidden ones, nested instancers of empty prototypes) still take
  // time; past a generous multiple of maxInstances the rest are left out as over the limit.
  if (limitReached_ ||
      ++entriesVisited_ > kEntriesPerInstance * uint64_t{maxInstances_} + kEntries) {
    if (!limitReached_) firstUnplaced_ = in.path + "[" + std::to_string(i) + "]";
    limitReached_ = true;
    return;
  }
  // Queued before the checks below, so that a hidden or invalid entry does not end the chain, and
  // before the prototype, so that this entry's subtree is walked first.
  if (i + 1 < in.count) todo.push_back({kNoPrim, v.depth, "", Mat4(), false, v.instancer, i + 1});
  int32_t proto = in.protoIndices[i];
  if (proto < 0 || static_cast<size_t>(proto) >= in.prototypes.size() ||
      in.prototypes[proto] == kNoPrim)
    return;
  // Without ids an entry is known by its index: a hidden id of 2 then hides the third entry.
  int64_t id = in.ids.empty() ? static_cast<int64_t>(i) : in.ids[i];
  if (in.hidden.count(id)) return;
  // Scale, then rotation, then translation, then the instancer's world. With scale 2 and position
  // (5, 0, 0), the prototype's point (1, 0, 0) goes to (2, 0, 0) and then (7, 0, 0).
  Mat4 m;
  if (!in.scales.empty())
    m = Mat4::scaling({in.scales[i * 3], in.scales[i * 3 + 1], in.scales[i * 3 + 2]});
  if (!in.orientations.empty())
    m = m.then(Mat4::rotation(in.orientations[i * 4], in.orientations[i * 4 + 1],
                              in.orientations[i * 4 + 2], in.orientations[i * 4 + 3]));
  m = m.then(
      Mat4::translation({in.positions[i * 3], in.positions[i * 3 + 1], in.positions[i * 3 + 2]}));
  // At depth + 1 the prototype has the instancer as its parent in ancestors_, so it inherits
  // purpose and bindings from there and not from where it lies in the stage.
  todo.push_back({in.prototypes[proto], in.depth + 1, in.path + "[" + std::to_string(i) + "]",
                  m.then(in.world), true, nullptr, 0});
}

void SceneBuilder::place(uint32_t prim, const PrimInfo& pi, const std::string& path,
                         const Mat4& world) {
  // Tested before geometryOf, so a mesh past the limit is neither checked nor reported as faulty.
  if (scene_.instances_.size() >= maxInstances_) {
    if (!limitReached_) firstUnplaced_ = path;
    limitReached_ = true;
    return;
  }
  uint32_t geometry = geometryOf(prim, pi, path);
  // A mesh left out takes no slot of maxInstances.
  if (geometry == kNoGeometry) return;
  SceneInstance instance;
  instance.path = path;
  instance.geometry = geometry;
  instance.matrix = world;
  // No extra prim is needed: the drawn prim is already the last of ancestors_, so its own binding
  // is considered first.
  instance.material = materialOf(kNoPrim);
  if (pi.kind == PrimKind::Mesh)
    for (const BoundSubset& subset : subsetsOf(prim))
      instance.subsets.emplace_back(subset.name, materialOf(subset.prim));
  instance.doubleSided = pi.doubleSided;
  scene_.bounds_.add(scene_.geometries_[instance.geometry].bounds.transformed(world));
  scene_.instances_.push_back(std::move(instance));
}

// Prims draw the same arrays when they are composed from the same sites (a prototype nested in
// another and instanced on its own, one asset referenced twice) or are implicit shapes of the same
// size, and inherit the same primvars.
std::string SceneBuilder::geometryKey(uint32_t prim, const PrimInfo& pi,
                                      const std::vector<uint32_t>& ancestors) {
  // A string of raw bytes, not for display. Materials and doubleSided are not in it because they
  // belong to the instance, so prims that differ only there can share a geometry.
  std::string key;
  auto add = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (uint32_t a : ancestors) add(a);
  key += '|';
  if (pi.kind == PrimKind::Implicit)
    return key + "shape " + implicitKey(stage_, prim, pi.shape, ancestors);
  // The offsets are part of the key because the same site under another time offset may give other
  // values.
  for (const Opinion& o : stage_.prim(prim).opinions) {
    add(o.stack);
    add(o.offset.offset);
    add(o.offset.scale);
    key += o.path.text();
    key += '\n';
  }
  return key;
}

uint32_t SceneBuilder::geometryOf(uint32_t prim, const PrimInfo& pi, const std::string& path) {
  std::vector<uint32_t> ancestors;
  // Starts below the prim itself and goes up: with three entries it visits 1, then 0. The chain
  // always holds at least the prim, so the subtraction cannot wrap.
  for (size_t a = ancestors_.size() - 1; a-- > 0;) {
    uint32_t holder = ancestors_[a].prim;
    auto [it, added] = holdsPrimvars_.emplace(holder, false);
    if (added) it->second = holdsInheritedPrimvars(stage_, holder);
    if (it->second) ancestors.push_back(holder);
  }
  // Stores the index the geometry will have once it is pushed at the end. Nothing in between may
  // add to geometries_, or the stored index would be wrong.
  auto [it, added] =
      geometryByKey_.emplace(geometryKey(prim, pi, ancestors), scene_.geometries_.size());
  if (!added) return it->second;
  SceneGeometry g;
  g.prim = prim;
  g.ancestors = std::move(ancestors);
  if (pi.kind == PrimKind::Implicit) {
    g.implicit = pi.shape;
    g.bounds = implicitBounds(stage_, prim, pi.shape);
  } else {
    // One malformed mesh is left out; the rest of the scene is still drawn.
    MeshCheck check = checkMesh(stage_, prim);
    if (!check.fault.empty()) {
      meshFaults_.push_back({"mesh-invalid", "mesh " + path + " left out: " + check.fault, path});
      // Replaces the index stored above. Nothing was pushed, so the next new geometry gets that
      // index instead.
      return it->second = kNoGeometry;
    }
    if (check.notFinite)
      notFinite_.push_back({"mesh-not-finite",
                            "mesh " + path + ": " + std::to_string(check.notFinite) +
                                " point(s) not finite, left out of its bounds",
                            path});
    g.bounds = check.bounds;
    g.subsets = subsetsOf(prim);
  }
  scene_.geometries_.push_back(std::move(g));
  return it->second;
}

// Keeps face subsets of the "materialBind" family that have a binding; a missing elementType
// counts as "face". The result is cached per prim, and the reference stays valid as the map grows.
const std::vector<BoundSubset>& SceneBuilder::subsetsOf(uint32_t prim) {
  auto [it, added] = subsetsByPrim_.emplace(prim, std::vector<BoundSubset>());
  if (!added) return it->second;
  for (uint32_t child : stage_.prim(prim).children) {
    if (stage_.prim(child).typeName != "GeomSubset") continue;
    const std::string* family = tokenOf(stage_.attribute(child, "familyName"));
    const std::string* element = tokenOf(stage_.attribute(child, "elementType"));
    const PrimInfo& ci = info(child);
    if (family && *family == "materialBind" && (!element || *element == "face") &&
        (ci.preview.authored || ci.all.authored))
      it->second.push_back({stage_.prim(child).path.name(), child});
  }
  return it->second;
}

// Considers `first`, then ancestors_ from the prim upwards. If the mesh binds A, its parent B as
// stronger and its grandparent C normally, B wins; were C stronger too, C would win.
uint32_t SceneBuilder::materialOf(uint32_t first) {
  // The preview binding wins over the all-purpose one; for each, the nearest binding holds
  // unless one further up is stronger than its descendants.
  for (bool preview : {true, false}) {
    const Binding* found = nullptr;
    auto consider = [&](uint32_t prim) {
      const PrimInfo& pi = info(prim);
      const Binding& b = preview ? pi.preview : pi.all;
      if (b.authored && (!found || b.strongerThanDescendants)) found = &b;
    };
    if (first != kNoPrim) consider(first);
    for (auto it = ancestors_.rbegin(); it != ancestors_.rend(); ++it) consider(it->prim);
    // Any preview binding on the chain settles it; the all-purpose ones are then not looked at,
    // however strong.
    if (found) return materialIndex(found->material);
  }
  return materialIndex(kNoPrim);
}

// Materials enter the scene on first use, so their order follows the walk. kNoPrim is a key like
// any other, which gives all unbound prims one shared material.
uint32_t SceneBuilder::materialIndex(uint32_t materialPrim) {
  auto [it, added] = materialByPrim_.emplace(materialPrim, scene_.materials_.size());
  if (!added) return it->second;
  if (materialPrim == kNoPrim) {
    scene_.materials_.push_back(unboundMaterial());
  } else {
    scene_.materials_.push_back(readMaterial(stage_, materialPrim));
    // Reached once per material, so the count is of materials and not of the prims using them. The
    // increment runs only for a fallback, and the path is kept for the first.
    if (scene_.materials_.back().kind == "fallback" && fallbackMaterials_++ == 0)
      firstFallback_ = scene_.materials_.back().path;
  }
  return it->second;
}

void SceneBuilder::countUnsupported(const std::string& type, const std::string& path) {
  // A plain search is enough for the seven types isUnsupportedGeometry knows, and it keeps them in
  // the order met. Each placement counts, so one prim seen through three instances adds three.
  for (auto& [t, seen] : unsupported_)
    if (t == type) {
      ++seen.first;
      return;
    }
  unsupported_.push_back({type, {1, path}});
}

void SceneBuilder::addWarnings() {
  auto& w = scene_.warnings_;
  const auto& diagnostics = stage_.diagnostics();
  // Eight diagnostics give five warnings and a sixth saying "3 more composition diagnostics".
  size_t shown = diagnostics.size() > 5 ? 5 : diagnostics.size();
  for (size_t i = 0; i < shown; ++i) w.push_back({"composition", diagnostics[i], ""});
  if (diagnostics.size() > 5)
    w.push_back({"composition",
                 std::to_string(diagnostics.size() - 5) + " more composition diagnostics", ""});
  if (limitReached_)
    w.push_back({"instance-limit",
                 "instances past maxInstances (" + std::to_string(maxInstances_) + ") not drawn",
                 firstUnplaced_});
  if (fallbackMaterials_)
    w.push_back({"material-fallback",
                 std::to_string(fallbackMaterials_) +
                     " material(s) have no UsdPreviewSurface or supported MDL material and show "
                     "as grey",
                 firstFallback_});
  // Shows the first kMeshWarnings of a list and sums up the rest under the same code: seven faults
  // give five warnings and "2 more meshes left out". list[0] exists whenever that last warning is
  // written.
  auto perMesh = [&](const std::vector<SceneWarning>& list, const char* rest) {
    for (size_t i = 0; i < list.size() && i < kMeshWarnings; ++i) w.push_back(list[i]);
    if (list.size() > kMeshWarnings)
      w.push_back({list[0].code, std::to_string(list.size() - kMeshWarnings) + rest, ""});
  };
  perMesh(meshFaults_, " more meshes left out");
  perMesh(notFinite_, " more meshes with points that are not finite");
  for (const auto& [type, seen] : unsupported_)
    w.push_back({"prim-unsupported",
                 std::to_string(seen.first) + " " + type + " prim(s) not drawn (unsupported type)",
                 seen.second});
}

// The stage must not be null and has to be moved in before the builder is made, since its
// constructor dereferences stage_. The builder and its caches are gone when this returns; the
// scene keeps the stage.
std::unique_ptr<Scene> Scene::build(std::unique_ptr<Stage> stage, uint32_t maxInstances) {
  auto scene = std::make_unique<Scene>();
  scene->stage_ = std::move(stage);
  SceneBuilder(*scene, maxInstances).run();
  return scene;
}

}  // namespace usd
