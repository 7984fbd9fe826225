// Composition: layer stacks, the arcs of every prim in strength order (local opinions, inherits,
// variants, references, payloads, specializes), and the prim tree they make.
//
// Each prim's index is a tree of sites (a layer stack and a path in it). A child prim's index
// starts as its parent's with the child's name appended to every site (so arcs of ancestors reach
// their descendants), then gains the arcs authored at the child's own sites. Every walk here uses
// an explicit list, never recursion: indexes and namespaces may be as deep as the limits allow.
#include <algorithm>
#include <deque>
#include <unordered_set>

#include "compose/list_op.hpp"
#include "compose/stage.hpp"
#include "formats/layer_file.hpp"
#include "io/errors.hpp"
#include "io/limits.hpp"
#include "layer/field_table.hpp"
#include "load/resolver.hpp"

namespace usd {
namespace {

// Arc sites a single prim may gather; past this the rest are left out with a diagnostic.
constexpr size_t kIndexNodes = size_t{1} << 16;
// Sites all prims together may gather; past this composition fails.
constexpr size_t kComposedNodes = size_t{1} << 22;

// The order is the strength order, strongest first: arcRank turns the value into the rank that
// addNode sorts siblings by, and instanceKey writes it as a number. Moving an enumerator changes
// which opinions win.
enum class ArcType : uint8_t { Root, Inherit, Variant, Reference, Payload, Specialize };

const char* arcName(ArcType arc) {
  switch (arc) {
    case ArcType::Root:
      return "local opinion";
    case ArcType::Inherit:
      return "inherit";
    case ArcType::Variant:
      return "variant";
    case ArcType::Reference:
      return "reference";
    case ArcType::Payload:
      return "payload";
    case ArcType::Specialize:
      return "specialize";
  }
  return "arc";
}

// One site in a prim's index. Nodes refer to each other by position in the same deque, so derive
// can copy a whole index without rewriting any links.
struct IndexNode {
  uint32_t stack = 0;
  Path path;
  ArcType arc = ArcType::Root;
  // -1 marks the index's root node, and the loops that climb towards the root stop on it.
  int32_t parent = -1;
  // Position in the stage's chains_, whose entries pair a path map with the chain of the site
  // above. The default 0 is the identity chain the Composer constructor makes.
  uint32_t chain = 0;
  TimeOffset offset;
  bool inert = false;    // contributes nothing (the local site of an instance's prototype)
  bool visited = false;  // its own arcs are expanded
  std::vector<uint32_t> children;  // strongest first
};

// A deque, so that nodes keep their addresses (and path texts) as the index grows.
using PrimIndex = std::deque<IndexNode>;

// The path is a view, so the text it was taken from must outlive the key and every map entry made
// with it.
struct SiteKey {
  uint32_t stack;
  std::string_view path;
  bool operator==(const SiteKey&) const = default;
};
struct SiteKeyHash {
  size_t operator()(const SiteKey& k) const {
    return std::hash<std::string_view>()(k.path) * 31 + k.stack;
  }
};

// Calls fn with every proper namespace prefix of a path ("/A" and "/A{v=x}" of "/A{v=x}B").
template <class Fn>
void forEachProperPrefix(std::string_view path, Fn fn) {
  // Starting at 2 leaves out "/" itself. In "/A{v=x}B" the '{' at 2 yields "/A", and the 'B' at 7,
  // coming just after a '}', yields "/A{v=x}". The whole path is not passed.
  for (size_t i = 2; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || c == '{' || c == '.' || (path[i - 1] == '}' && c != '}')) fn(path.substr(0, i));
  }
}

// The sites on the path from the index's root to the node being expanded. An arc to a site that
// is one of them, or lies above or below one of them in the same layer stack, leads back into
// itself: a cycle.
class ActiveSites {
 public:
  // These are counts rather than flags because active sites can share prefixes: with /A/B and /A/C
  // both entered, below_ holds 2 for /A, and leaving one must not drop the other. An entry keeps
  // viewing the text of the node that made it, even after that node leaves, which works because
  // the deque never moves its nodes.
  void enter(const IndexNode& n) {
    ++exact_[{n.stack, n.path.text()}];
    forEachProperPrefix(n.path.text(), [&](std::string_view p) { ++below_[{n.stack, p}]; });
  }
  void leave(const IndexNode& n) {
    drop(exact_, {n.stack, n.path.text()});
    forEachProperPrefix(n.path.text(), [&](std::string_view p) { drop(below_, {n.stack, p}); });
  }
  // The three lookups cover the same site, a site above an active one and a site below an active
  // one. With /A/B active, /A/B is found in exact_, /A in below_, and /A/B/C through its prefix
  // /A/B; /A/C is unrelated. The same path in another layer stack does not match.
  bool related(uint32_t stack, std::string_view path) const {
    if (exact_.count({stack, path}) || below_.count({stack, path})) return true;
    bool found = false;
    forEachProperPrefix(path, [&](std::string_view p) {
      found = found || exact_.count({stack, p});
    });
    return found;
  }

 private:
  using Counts = std::unordered_map<SiteKey, uint32_t, SiteKeyHash>;
  // An entry must be erased at zero, because related() asks only whether a key is present and
  // ignores its count.
  static void drop(Counts& counts, const SiteKey& key) {
    auto it = counts.find(key);
    if (it != counts.end() && --it->second == 0) counts.erase(it);
  }
  Counts exact_, below_;
};

unsigned arcRank(ArcType arc) { return static_cast<unsigned>(arc); }

// Null covers both an absent field and one holding another type, so callers treat a value of the
// wrong type as not authored.
template <class T>
const T* fieldAs(const Spec& spec, std::string_view name) {
  const Value* v = spec.field(name);
  return v ? v->get<T>() : nullptr;
}

// Orders names by a reorder statement: the named ones first, in its order.
void reorderNames(std::vector<std::string>& names, const std::vector<std::string>& order) {
  // A name repeated in the order keeps its first rank, since emplace ignores the second. Names the
  // order does not mention share the rank past the last, and the stable sort keeps them in their
  // old sequence: {a, b, c} with the order {c, a} becomes {c, a, b}.
  std::unordered_map<std::string_view, size_t> rank;
  for (const std::string& name : order) rank.emplace(name, rank.size());
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    auto ra = rank.find(a), rb = rank.find(b);
    return (ra == rank.end() ? rank.size() : ra->second) <
           (rb == rank.end() ? rank.size() : rb->second);
  });
}

// The strongest `def` or `class`. A class's own `class` does not make the prims that inherit or
// specialize it abstract (an implied inherit's class can be stronger than the referenced `def` it
// reaches): opinions through those arcs decide only when no other opinion defines the prim.
Specifier composedSpecifier(const std::vector<Opinion>& opinions) {
  // The first pass looks only at opinions not reached through a class and the second only at the
  // others. A `class` on a strong inherited site therefore loses to a weaker referenced `def`.
  // `over` never decides, and is the answer when nothing else was found.
  for (bool viaClass : {false, true})
    for (const Opinion& o : opinions) {
      if (o.viaClass != viaClass) continue;
      for (const StackSpec& s : *o.specs)
        if (auto* specifier = fieldAs<Specifier>(*s.spec, fields::kSpecifier))
          if (*specifier != Specifier::Over) return *specifier;
    }
  return Specifier::Over;
}

}  // namespace

// Builds one stage, for a single run(), which moves the stage out at the end. For each prim,
// derive takes over the parent's sites, expand adds the prim's own arcs, opinionsOf flattens the
// result by strength, and resolvePrimFields and childNames read the opinions.
class Composer {
 public:
  Composer(std::shared_ptr<Loader> loader, const std::string& root)
      : root_(root), stage_(std::make_unique<Stage>()), source_(*loader) {
    // The loader is moved only now because source_ was initialised from *loader above. Entry 0 of
    // maps_ and chains_ is the identity, which root nodes use through their default chain of 0.
    stage_->loader_ = std::move(loader);
    stage_->maps_.push_back(MapFunction::identity());
    stage_->chains_.push_back({0, 0});
  }

  Composition run();

 private:
  // The working state of one expand() call. It refers to the caller's index and path, so it must
  // not outlive that call.
  struct Expansion {
    PrimIndex& index;
    const Path& prim;
    ActiveSites active;
    std::vector<uint32_t> pending;  // nodes added under nodes already walked
    // Node and variant set name, in the order found. Entries are not removed: expand counts
    // through them, and walks may append more meanwhile.
    std::vector<std::pair<uint32_t, std::string>> variantTasks;
    bool limitReported = false;
    bool unreadableArc = false;
  };

  uint32_t stackFor(const std::string& location, const FoundLayer& found);
  uint32_t link(MapFunction map, uint32_t parentChain);
  void countNodes(size_t n);

  PrimIndex derive(const PrimIndex& parent, std::string_view name);
  // True when an arc of the prim names a file of a kind no reader here takes.
  bool expand(PrimIndex& index, const Path& prim);
  void walk(Expansion& x, uint32_t from);
  void expandArcs(Expansion& x, uint32_t n);
  uint32_t addNode(Expansion& x, uint32_t parent, IndexNode node);
  template <class Arc>
  void addReferenceArc(Expansion& x, uint32_t n, const SourcedItem<Arc>& item, ArcType arc);
  void addClassArc(Expansion& x, uint32_t n, const Path& classPath, ArcType arc);
  void addVariant(Expansion& x, uint32_t n, const std::string& set);
  std::optional<std::string> variantSelection(const PrimIndex& index, const std::string& set);
  std::vector<uint32_t> strengthOrder(const PrimIndex& index) const;
  std::vector<Opinion> opinionsOf(const PrimIndex& index) const;
  std::string instanceKey(const PrimIndex& index) const;
  void resolvePrimFields(ComposedPrim& prim) const;
  std::vector<std::string> childNames(const std::vector<Opinion>& opinions);
  void readStageMetadata(const Layer& root);

  std::string root_;
  std::unique_ptr<Stage> stage_;
  LayerSource source_;
  Diagnostics diagnostics_;
  std::unordered_map<std::string, uint32_t> stackIds_;
  size_t nodesMade_ = 0;
};

// A location gets one layer stack, built the first time it is asked for. Equal stack ids therefore
// mean the same file, which the cycle check and instanceKey depend on.
uint32_t Composer::stackFor(const std::string& location, const FoundLayer& found) {
  auto it = stackIds_.find(location);
  if (it != stackIds_.end()) return it->second;
  auto id = static_cast<uint32_t>(stage_->stacks_.size());
  stage_->stacks_.push_back(LayerStack::build(source_, found, location, diagnostics_));
  stackIds_.emplace(location, id);
  return id;
}

// Records a map and a chain entry that leads on to the parent's chain, and returns the entry's id.
// The first call in a run stores map 1 and chain {1, parentChain} and returns 1, since 0 is the
// identity.
uint32_t Composer::link(MapFunction map, uint32_t parentChain) {
  stage_->maps_.push_back(std::move(map));
  stage_->chains_.push_back({static_cast<uint32_t>(stage_->maps_.size() - 1), parentChain});
  return static_cast<uint32_t>(stage_->chains_.size() - 1);
}

// Exactly 4194304 sites (2 to the 22nd) pass and one more throws. The total is never lowered, so
// sites of prims that are later dropped for want of opinions still count.
void Composer::countNodes(size_t n) {
  nodesMade_ += n;
  if (nodesMade_ > kComposedNodes)
    throw ReadError(std::string(kLimitPrefix) + "composition makes more than " +
                    std::to_string(kComposedNodes) + " arc sites");
}

// The sites are copied in the same order, so the parent and children numbers stay right. For the
// name Wheel, the sites /World/Car and /Car become /World/Car/Wheel and /Car/Wheel. The inert mark
// is copied too, which silences the local sites of everything below a prototype.
PrimIndex Composer::derive(const PrimIndex& parent, std::string_view name) {
  countNodes(parent.size());
  PrimIndex index;
  for (const IndexNode& p : parent) {
    IndexNode n = p;
    n.path = p.path.child(name);
    // Cleared so that expand looks for the arcs authored at the child's own path on each site
    // taken over.
    n.visited = false;
    index.push_back(std::move(n));
  }
  return index;
}

// Puts a node under a parent and returns its position, or UINT32_MAX when the index is full. A
// caller that goes on to use the position must test for that value.
uint32_t Composer::addNode(Expansion& x, uint32_t parent, IndexNode node) {
  if (x.index.size() >= kIndexNodes) {
    if (!x.limitReported)
      diagnostics_.add("limit:" + x.prim.text(), std::string(kLimitPrefix) + "<" + x.prim.text() +
                                                     "> gathers more than " +
                                                     std::to_string(kIndexNodes) +
                                                     " composition arcs; the rest are left out");
    x.limitReported = true;
    return UINT32_MAX;
  }
  countNodes(1);
  node.parent = static_cast<int32_t>(parent);
  auto id = static_cast<uint32_t>(x.index.size());
  unsigned rank = arcRank(node.arc);
  x.index.push_back(std::move(node));
  auto& siblings = x.index[parent].children;
  // The new node goes before the first weaker sibling and after those of equal rank, so arcs of
  // one type keep the order they were added in. An inherit added to the children {inherit,
  // reference} lands between them.
  auto at = std::find_if(siblings.begin(), siblings.end(),
                         [&](uint32_t s) { return arcRank(x.index[s].arc) > rank; });
  siblings.insert(at, id);
  return id;
}

// Alternates between walking the pending nodes until none are left and making one variant choice.
// Taking one at a time lets a selection authored inside a chosen variant, or behind an arc it
// brings in, influence the choices still waiting.
bool Composer::expand(PrimIndex& index, const Path& prim) {
  Expansion x{index, prim, {}, {0}, {}, false, false};
  size_t nextTask = 0;
  while (true) {
    while (!x.pending.empty()) {
      uint32_t from = x.pending.back();
      x.pending.pop_back();
      walk(x, from);
    }
    // Variant selections are made once every other arc is in, so that opinions from all of them
    // can choose.
    if (nextTask == x.variantTasks.size()) break;
    auto [node, set] = x.variantTasks[nextTask++];
    addVariant(x, node, set);
  }
  return x.unreadableArc;
}

// Expands the arcs of a node and of everything below it, depth first. The sites above the start
// are entered first, because a pending node is walked after the walk that visited its ancestors
// has left them, and the cycle check needs the full path from the root.
void Composer::walk(Expansion& x, uint32_t from) {
  std::vector<uint32_t> above;
  for (int32_t a = x.index[from].parent; a >= 0; a = x.index[a].parent)
    above.push_back(static_cast<uint32_t>(a));
  for (auto it = above.rbegin(); it != above.rend(); ++it) x.active.enter(x.index[*it]);
  // A true entry means the node is to be entered; a false one means its subtree is finished and it
  // is to be left.
  std::vector<std::pair<uint32_t, bool>> todo{{from, true}};
  while (!todo.empty()) {
    auto [n, entering] = todo.back();
    todo.pop_back();
    if (!entering) {
      x.active.leave(x.index[n]);
      continue;
    }
    // Tested before enter, so a skipped node needs no matching leave.
    if (x.index[n].visited) continue;
    x.index[n].visited = true;
    x.active.enter(x.index[n]);
    expandArcs(x, n);
    // Pushed ahead of the children, so it is popped only after all their subtrees, and the node
    // stays active while they expand.
    todo.emplace_back(n, false);
    // Read after expandArcs so that the arcs just added are included. Nodes put under this one
    // later are missed here and must go through x.pending.
    std::vector<uint32_t> children = x.index[n].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (!x.index[*it].visited) todo.emplace_back(*it, true);
  }
  for (uint32_t a : above) x.active.leave(x.index[a]);
}

// Gathers the arcs authored at one node across the layers of its stack and adds a node for each
// usable one. It must run while the node and those above it are active, since the arcs are checked
// for cycles against them.
void Composer::expandArcs(Expansion& x, uint32_t n) {
  const IndexNode& node = x.index[n];
  if (node.inert) return;
  const std::vector<StackSpec>* specs = stage_->stacks_[node.stack]->specs(node.path.text());
  if (!specs) return;
  std::vector<SourcedItem<Reference>> references;
  std::vector<SourcedItem<Payload>> payloads;
  std::vector<SourcedItem<Path>> inherits, specializes;
  std::vector<SourcedItem<std::string>> variantSets;
  // The specs are stored strongest first and walked backwards, so that each stronger layer's list
  // edits apply to what the weaker ones left. The layer is kept with each item because an asset
  // path is resolved against the layer that authored it.
  for (auto s = specs->rbegin(); s != specs->rend(); ++s) {
    const Spec& spec = *s->spec;
    if (auto* op = fieldAs<ReferenceListOp>(spec, fields::kReferences))
      applyListOp(references, *op, s->layer);
    if (const Value* v = spec.field(fields::kPayload)) {
      if (auto* op = v->get<PayloadListOp>()) applyListOp(payloads, *op, s->layer);
      // A plain payload value, unlike a list edit, replaces whatever the weaker layers gathered.
      if (auto* one = v->get<Payload>()) payloads = {{*one, s->layer}};
    }
    if (auto* op = fieldAs<PathListOp>(spec, fields::kInherits))
      applyListOp(inherits, *op, s->layer);
    if (auto* op = fieldAs<PathListOp>(spec, fields::kSpecializes))
      applyListOp(specializes, *op, s->layer);
    if (auto* op = fieldAs<StringListOp>(spec, fields::kVariantSetNames))
      applyListOp<std::string>(variantSets, *op, s->layer);
  }
  for (const auto& item : inherits) addClassArc(x, n, item.item, ArcType::Inherit);
  for (const auto& item : references) addReferenceArc(x, n, item, ArcType::Reference);
  for (const auto& item : payloads) addReferenceArc(x, n, item, ArcType::Payload);
  for (const auto& item : specializes) addClassArc(x, n, item.item, ArcType::Specialize);
  // Variant sets are only queued here, because the arcs still to be expanded may carry the
  // selection.
  for (const auto& item : variantSets) x.variantTasks.emplace_back(n, item.item);
}

// Adds the target of a reference or payload as a child of node n. An arc that cannot be followed
// adds no node, and the rest of the prim still composes.
template <class Arc>
void Composer::addReferenceArc(Expansion& x, uint32_t n, const SourcedItem<Arc>& item,
                               ArcType arc) {
  const IndexNode& node = x.index[n];
  const LayerStack& here = *stage_->stacks_[node.stack];
  const StackLayer& authoring = here.layers()[item.source];
  const std::string& asset = item.item.assetPath;
  auto where = [&] {
    return " introduced by @" + authoring.anchor + "@<" + node.path.text() + ">";
  };
  // An arc without an asset path points into the node's own layer stack.
  uint32_t target = node.stack;
  if (!asset.empty()) {
    auto resolved = resolver::resolve(authoring.anchor, asset);
    if (!resolved) {
      diagnostics_.add("resolve:" + authoring.anchor + "\n" + asset,
                       std::string("failed to resolve ") + arcName(arc) + " asset: " + asset +
                           " (referenced by " + authoring.anchor + ")");
      return;
    }
    // Such an arc (a material kept as MaterialX) is not an error of the scene: the prim is read
    // without it, and the scene says what that left out.
    if (!isReadableLayerExtension(resolver::extensionOf(*resolved))) {
      x.unreadableArc = true;
      return;
    }
    FoundLayer found = source_.find(*resolved);
    if (!found.layer) {
      // When missing is empty, the layer is still to be loaded rather than unavailable: run()
      // returns it among the needed layers, so a diagnostic would be premature.
      if (!found.missing.empty())
        diagnostics_.add("missing:" + *resolved,
                         std::string("unresolved ") + arcName(arc) + " @" + asset + "@" + where());
      return;
    }
    target = stackFor(*resolved, found);
  }
  const LayerStack& there = *stage_->stacks_[target];
  Path targetPath = item.item.primPath;
  // Without a prim path the arc goes to the default prim named by the target's root layer.
  if (targetPath.empty()) {
    const Spec* pseudoRoot = there.rootLayer().spec(Path::root());
    const Value* field = pseudoRoot ? pseudoRoot->field("defaultPrim") : nullptr;
    const std::string* name = field ? textOf(*field) : nullptr;
    auto parsed = name ? Path::parse(*name) : std::nullopt;
    if (!parsed || parsed->isRoot() || parsed->isProperty()) {
      diagnostics_.add("default:" + there.location() + where(),
                       std::string("unresolved ") + arcName(arc) + " @" + asset +
                           "@: its layer names no default prim," + where());
      return;
    }
    targetPath = *parsed;
  }
  if (targetPath.isRoot() || targetPath.isProperty() || !there.specs(targetPath.text())) {
    diagnostics_.add("prim:" + there.location() + "\n" + targetPath.text(),
                     std::string("unresolved ") + arcName(arc) + " prim path @" + asset + "@<" +
                         targetPath.text() + ">" + where());
    return;
  }
  // A reference from /A to /A/B in the same stack is refused here: /A is active and is a prefix of
  // the target. The same target path in another stack would pass.
  if (x.active.related(target, targetPath.text())) {
    diagnostics_.add("cycle:" + there.location() + "\n" + targetPath.text(),
                     std::string("composition cycle: ") + arcName(arc) + " @" + asset + "@<" +
                         targetPath.text() + ">" + where() + " leads back into itself");
    return;
  }
  IndexNode child;
  child.stack = target;
  child.path = targetPath;
  child.arc = arc;
  // Combines the node's own offset, that of the authoring layer within its stack and the arc's, in
  // that order. The order matters because scaling and shifting time do not commute.
  child.offset = node.offset.after(authoring.toStack).after(TimeOffset::of(item.item.layerOffset));
  // Variant selections are stripped because they are not part of the composed namespace: an arc
  // authored in /A{v=x} maps its target to /A.
  child.chain = link(MapFunction::arc(targetPath, stripVariantSelections(node.path)), node.chain);
  // The result can be ignored: walk reads the node's children after expandArcs returns and so
  // finds the new one.
  addNode(x, n, std::move(child));
}

// Adds the class site in the node's own layer stack, then climbs to the index's root, adding the
// same class as each site above would name it.
void Composer::addClassArc(Expansion& x, uint32_t n, const Path& classPath, ArcType arc) {
  if (classPath.empty() || classPath.isRoot() || classPath.isProperty()) return;
  {
    const IndexNode& node = x.index[n];
    if (x.active.related(node.stack, classPath.text())) {
      diagnostics_.add("cycle:" + stage_->stacks_[node.stack]->location() + "\n" + classPath.text(),
                       std::string("composition cycle: ") + arcName(arc) + " <" + classPath.text() +
                           "> of <" + node.path.text() + "> in @" +
                           stage_->stacks_[node.stack]->location() + "@ leads back into itself");
      return;
    }
    IndexNode child;
    child.stack = node.stack;
    child.path = classPath;
    child.arc = arc;
    child.offset = node.offset;
    child.chain = link(MapFunction::arc(classPath, stripVariantSelections(node.path)), node.chain);
    if (addNode(x, n, std::move(child)) == UINT32_MAX) return;
  }
  // The class as seen from each site above this one: opinions on it there (a class outside a
  // referenced prim, overridden where the reference is made) are stronger.
  Path mapped = classPath;
  // Each step maps the class path into the namespace of the next site up. If a reference brings
  // /Car in as /World/Car, and /Car/Wheel inherits /Car/Base, the site that made the reference is
  // asked for /World/Car/Base.
  for (uint32_t at = n; x.index[at].parent >= 0;) {
    const IndexNode& from = x.index[at];
    auto up = stage_->maps_[stage_->chains_[from.chain].map].map(mapped);
    // The class has no name in the namespace above, so no site further up can hold opinions on it
    // either.
    if (!up) break;
    auto parent = static_cast<uint32_t>(from.parent);
    const IndexNode& owner = x.index[parent];
    // True when the step changes nothing, as across a variant arc, whose map is the identity; the
    // class site was already dealt with one level down.
    bool sameSite = owner.stack == from.stack && *up == mapped;
    bool present = std::any_of(owner.children.begin(), owner.children.end(), [&](uint32_t c) {
      return x.index[c].stack == owner.stack && x.index[c].path == *up;
    });
    // Failing these tests only skips this level. The climb goes on, so a site higher up can still
    // gain the class.
    if (!sameSite && !present && stage_->stacks_[owner.stack]->specs(up->text()) &&
        !x.active.related(owner.stack, up->text())) {
      IndexNode implied;
      implied.stack = owner.stack;
      implied.path = *up;
      implied.arc = arc;
      // The offset and chain come from the owner, since the implied site belongs to its layer
      // stack and not to the one the inherit was authored in.
      implied.offset = owner.offset;
      implied.chain = link(MapFunction::arc(*up, stripVariantSelections(owner.path)), owner.chain);
      uint32_t id = addNode(x, parent, std::move(implied));
      if (id == UINT32_MAX) return;
      // The owner is above the node being expanded, so walk has already listed its children;
      // unless queued, the new node's own arcs would not be expanded.
      x.pending.push_back(id);
    }
    mapped = *up;
    at = parent;
  }
}

std::vector<uint32_t> Composer::strengthOrder(const PrimIndex& index) const {
  // Depth first, strongest child first; specializes are weaker than everything else, so their
  // subtrees come after the rest.
  std::vector<uint32_t> order;
  // Holds the roots of subtrees still to be listed. If node 0 has a reference 1 and a specialize
  // 2, and node 1 has a specialize 3, the order is 0, 1, 2, 3: the nested specialize waits behind
  // the outer one.
  std::deque<uint32_t> later{0};
  while (!later.empty()) {
    std::vector<uint32_t> todo{later.front()};
    later.pop_front();
    while (!todo.empty()) {
      uint32_t n = todo.back();
      todo.pop_back();
      order.push_back(n);
      const auto& children = index[n].children;
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (index[*it].arc != ArcType::Specialize) todo.push_back(*it);
      for (uint32_t c : children)
        if (index[c].arc == ArcType::Specialize) later.push_back(c);
    }
  }
  return order;
}

// Returns the strongest selection authored for the set among the sites gathered so far. An empty
// selection ends the search too, and addVariant then adds nothing, so it blocks weaker selections.
std::optional<std::string> Composer::variantSelection(const PrimIndex& index,
                                                      const std::string& set) {
  for (uint32_t n : strengthOrder(index)) {
    const IndexNode& node = index[n];
    if (node.inert) continue;
    const auto* specs = stage_->stacks_[node.stack]->specs(node.path.text());
    if (!specs) continue;
    for (const StackSpec& s : *specs)
      if (auto* selections = fieldAs<VariantSelections>(*s.spec, fields::kVariantSelection)) {
        auto it = selections->selections.find(set);
        if (it != selections->selections.end()) return it->second;
      }
  }
  return std::nullopt;
}

void Composer::addVariant(Expansion& x, uint32_t n, const std::string& set) {
  if (!isIdentifier(set)) return;
  auto selection = variantSelection(x.index, set);
  if (!selection || selection->empty() || !isVariantName(*selection)) return;
  const IndexNode& node = x.index[n];
  // On the site /A, choosing x for the set v gives the path /A{v=x}. If the node's stack has no
  // specs there, no node is added.
  Path path = node.path.variant(set, *selection);
  if (!stage_->stacks_[node.stack]->specs(path.text())) return;
  IndexNode child;
  child.stack = node.stack;
  child.path = std::move(path);
  child.arc = ArcType::Variant;
  child.offset = node.offset;
  child.chain = link(MapFunction::identity(), node.chain);
  uint32_t id = addNode(x, n, std::move(child));
  // Node n has already been walked, so the variant's site is queued for its own arcs and nested
  // variant sets to be expanded.
  if (id != UINT32_MAX) x.pending.push_back(id);
}

// Lists the sites that have specs, strongest first. A site without any is left out, but the sites
// below it are still listed.
std::vector<Opinion> Composer::opinionsOf(const PrimIndex& index) const {
  std::vector<Opinion> out;
  for (uint32_t n : strengthOrder(index)) {
    const IndexNode& node = index[n];
    if (node.inert) continue;
    if (const auto* specs = stage_->stacks_[node.stack]->specs(node.path.text())) {
      bool viaClass = false;
      // One inherit or specialize anywhere between the node and the root is enough, so a site
      // referenced by a class counts as reached through that class.
      for (int32_t a = static_cast<int32_t>(n); a >= 0 && !viaClass; a = index[a].parent)
        viaClass = index[a].arc == ArcType::Inherit || index[a].arc == ArcType::Specialize;
      out.push_back({node.stack, node.path, node.chain, node.offset, specs, viaClass});
    }
  }
  return out;
}

// Describes what the arcs bring to a prim, so that prims with equal keys can share a prototype.
// Node 0 is left out, as instances may differ in local opinions. A prim whose only contributing
// arc is a reference to /Car in stack 2 gets "3 2 /Car" and a newline.
std::string Composer::instanceKey(const PrimIndex& index) const {
  std::string key;
  for (uint32_t n : strengthOrder(index)) {
    const IndexNode& node = index[n];
    if (n == 0 || node.inert || !stage_->stacks_[node.stack]->specs(node.path.text())) continue;
    key += std::to_string(static_cast<int>(node.arc)) + ' ' + std::to_string(node.stack) + ' ' +
           node.path.text() + '\n';
  }
  return key;
}

// Takes the type name and the active flag separately, each from the strongest spec with a usable
// value. A value of the wrong kind is passed over and the search goes on to weaker specs.
void Composer::resolvePrimFields(ComposedPrim& prim) const {
  prim.specifier = composedSpecifier(prim.opinions);
  bool haveType = false, haveActive = false;
  for (const Opinion& o : prim.opinions)
    for (const StackSpec& s : *o.specs) {
      const Spec& spec = *s.spec;
      if (!haveType)
        if (const Value* v = spec.field(fields::kTypeName))
          if (const std::string* type = textOf(*v)) {
            prim.typeName = *type;
            haveType = true;
          }
      if (!haveActive)
        if (const Value* v = spec.field("active"))
          if (auto active = numberOf(*v)) {
            prim.active = *active != 0;
            haveActive = true;
          }
    }
}

std::vector<std::string> Composer::childNames(const std::vector<Opinion>& opinions) {
  // Weakest first: names a stronger opinion adds come after the ones it finds.
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (auto o = opinions.rbegin(); o != opinions.rend(); ++o)
    for (auto s = o->specs->rbegin(); s != o->specs->rend(); ++s) {
      if (auto* children = fieldAs<Texts>(*s->spec, fields::kPrimChildren))
        for (const std::string& name : children->items) {
          if (!isIdentifier(name)) {
            diagnostics_.add("name:" + name, "invalid prim name \"" + name + "\" under <" +
                                                 o->path.text() + "> left out");
            continue;
          }
          // A name keeps the place where it first appeared: weak children {a, b} and strong
          // children {b, c} give {a, b, c}.
          if (seen.insert(name).second) names.push_back(name);
        }
      // Applied after this spec's own names are in. Names that stronger specs add afterwards go to
      // the end, unless one of their reorders moves them.
      if (auto* order = fieldAs<Texts>(*s->spec, fields::kPrimOrder))
        reorderNames(names, order->items);
    }
  return names;
}

// Reads only the root layer. An absent or unusable value, such as an up axis other than Y or Z,
// leaves the stage's default.
void Composer::readStageMetadata(const Layer& root) {
  const Spec* pseudoRoot = root.spec(Path::root());
  if (!pseudoRoot) return;
  if (const Value* v = pseudoRoot->field("upAxis"))
    if (const std::string* axis = textOf(*v); axis && (*axis == "Y" || *axis == "Z"))
      stage_->upAxis_ = *axis;
  if (const Value* v = pseudoRoot->field("metersPerUnit"))
    if (auto meters = numberOf(*v)) stage_->metersPerUnit_ = *meters;
  if (const Value* v = pseudoRoot->field("startTimeCode"))
    if (auto start = numberOf(*v)) stage_->readTime_ = *start;
}

Composition Composer::run() {
  FoundLayer root = source_.find(root_);
  if (!root.layer) {
    // A root known to be unavailable is an error, whereas one not yet loaded is returned as
    // needed.
    if (!root.missing.empty()) throw ReadError("the root layer " + root_ + " is not available");
    return {source_.needed(), nullptr};
  }
  uint32_t rootStack = stackFor(root_, root);
  readStageMetadata(stage_->stacks_[rootStack]->rootLayer());

  auto rootIndex = std::make_shared<PrimIndex>();
  // The node is marked visited and never passed to expand, so no arcs are followed from the
  // pseudo-root.
  rootIndex->push_back(
      IndexNode{rootStack, Path::root(), ArcType::Root, -1, 0, {}, false, true, {}});
  ComposedPrim pseudoRoot;
  pseudoRoot.path = Path::root();
  pseudoRoot.specifier = Specifier::Def;
  pseudoRoot.opinions = opinionsOf(*rootIndex);
  stage_->prims_.push_back(std::move(pseudoRoot));
  stage_->byPath_.emplace("/", 0);

  // A prim still to be composed. Siblings share their parent's index, which is freed once the last
  // of them has derived its own.
  struct Pending {
    uint32_t parent;
    std::shared_ptr<const PrimIndex> index;
    std::string name;
    size_t depth;
  };
  std::vector<Pending> todo;
  auto pushChildren = [&](uint32_t parent, std::shared_ptr<const PrimIndex> index, size_t depth,
                          const std::vector<Opinion>& opinions) {
    auto names = childNames(opinions);
    // Pushed in reverse, so the first child is popped first and its whole subtree is composed
    // before the next sibling. Parents therefore always have lower ids than their children.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      todo.push_back({parent, index, std::move(*it), depth});
  };
  pushChildren(0, rootIndex, 1, stage_->prims_[0].opinions);
  std::unordered_map<std::string, uint32_t> prototypes;
  while (!todo.empty()) {
    Pending p = std::move(todo.back());
    todo.pop_back();
    if (p.depth > limits::kPrimDepth)
      throw ReadError(std::string(kLimitPrefix) + "prims nest more than " +
                      std::to_string(limits::kPrimDepth) + " levels deep");
    Path path = stage_->prims_[p.parent].path.child(p.name);
    PrimIndex index = derive(*p.index, p.name);
    p.index.reset();
    bool unreadableArc = expand(index, path);
    ComposedPrim prim;
    prim.unreadableArc = unreadableArc;
    prim.opinions = opinionsOf(index);
    // A name listed as a child but without specs at any contributing site makes no prim, and
    // nothing below it is visited.
    if (prim.opinions.empty()) continue;
    prim.path = path;
    prim.parent = p.parent;
    resolvePrimFields(prim);
    auto id = static_cast<uint32_t>(stage_->prims_.size());
    stage_->byPath_.emplace(path.text(), id);
    stage_->prims_[p.parent].children.push_back(id);
    stage_->prims_.push_back(std::move(prim));
    ComposedPrim& added = stage_->prims_.back();
    // An inactive prim stays in the stage, but its children are not composed.
    if (!added.active) continue;
    // Looked up through the stage by id, so the prim must already have been added.
    const Value* instanceable = stage_->primField(id, "instanceable");
    if (instanceable && numberOf(*instanceable).value_or(0) != 0) {
      std::string key = instanceKey(index);
      if (!key.empty()) {
        // The first prim with a key becomes the prototype and names itself. If prim 5 was first
        // and prim 9 has the same key, prim 9 gets prototype 5 and no children of its own.
        auto [it, first] = prototypes.emplace(std::move(key), id);
        added.prototype = it->second;
        if (!first) continue;
        // The prototype's prims come from the instance's arcs alone, never from opinions on
        // the instance's own descendants.
        index[0].inert = true;
        // The opinions are gathered again because added.opinions still includes the local site,
        // whose child names must not reach the prototype.
        pushChildren(id, std::make_shared<const PrimIndex>(index), p.depth + 1, opinionsOf(index));
        continue;
      }
    }
    pushChildren(id, std::make_shared<const PrimIndex>(std::move(index)), p.depth + 1,
                 added.opinions);
  }
  stage_->diagnostics_ = diagnostics_.messages();
  // Composition carries on past layers that are not loaded, to collect as many as it can in one
  // pass. The resulting tree is incomplete, so it is dropped and only the list is returned.
  if (!source_.needed().empty()) return {source_.needed(), nullptr};
  return {{}, std::move(stage_)};
}

// A null stage means the caller should supply the needed layers, or mark them unavailable, and
// call again; each call composes from the start. Exceeding a limit that stops composition, or an
// unavailable root, throws ReadError.
Composition composeStage(std::shared_ptr<Loader> loader, const std::string& rootLocation) {
  return Composer(std::move(loader), rootLocation).run();
}

}  // namespace usd
