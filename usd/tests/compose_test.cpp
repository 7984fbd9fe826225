/*
 * Composes small text layers held in memory and checks the resulting stage against values worked
 * out by hand. Layers feeds each text to a Loader and composes from the first one added; number()
 * and childNames() then read the stage back. Competing opinions carry different numbers, so the
 * value that comes out tells which layer or arc won. Composing goes in rounds: compose() may
 * answer with layers it still needs and no stage, and the test then adds them or marks them
 * unavailable before composing again.
 */
#include <gtest/gtest.h>

#include "compose/stage.hpp"

namespace usd {
namespace {

// Layers written inline, composed from the first one added.
class Layers {
 public:
  // The first name added becomes the root and later calls leave it alone, so root.usda has to come
  // first. The header line is put in front here, so tests write only what follows it. Text that
  // does not read throws, which keeps a slip in a test's input from passing for a composition
  // result.
  Layers& add(const std::string& name, const std::string& text) {
    auto r = loader_->addLayer("local:///" + name, Bytes::copyOf("#usda 1.0\n" + text));
    if (!r.ok()) throw std::runtime_error(r.error());
    if (root_.empty()) root_ = "local:///" + name;
    return *this;
  }
  void markUnavailable(const std::string& name) { loader_->markUnavailable("local:///" + name); }
  // May be called again after add() or markUnavailable(), since the loader and the root outlive
  // the call.
  Composition compose() { return composeStage(loader_, root_); }
  // For tests that supply all their layers up front. A layer still needed fails the expectation,
  // but the function goes on and returns whatever stage there is.
  std::unique_ptr<Stage> stage() {
    auto c = compose();
    EXPECT_TRUE(c.needed.empty());
    return std::move(c.stage);
  }

 private:
  std::shared_ptr<Loader> loader_ = std::make_shared<Loader>();
  std::string root_;
};

// Throws, naming the prim or attribute, when there is no prim, no value or a value that is not a
// number, so a failed lookup cannot be mistaken for an opinion.
double number(const Stage& stage, const std::string& prim, const std::string& attr) {
  uint32_t id = stage.find(prim);
  if (id == kNoPrim) throw std::runtime_error("no prim " + prim);
  auto v = stage.attribute(id, attr);
  auto n = v ? numberOf(*v.value) : std::nullopt;
  if (!n) throw std::runtime_error("no value " + prim + "." + attr);
  return *n;
}

// Keeps the stage's child order, which tests compare. The prim must exist, as the result of find()
// is used unchecked.
std::vector<std::string> childNames(const Stage& stage, const std::string& prim) {
  std::vector<std::string> out;
  for (uint32_t c : stage.prim(stage.find(prim)).children) out.push_back(stage.prim(c).path.name());
  return out;
}

TEST(Compose, StrongerSublayersWinAndWeakerChildrenComeFirst) {
  auto stage = Layers()
                   .add("root.usda", R"((subLayers = [@strong.usda@, @weak.usda@])
over "World" { def "Local" {} })")
                   .add("strong.usda", R"(over "World" { double v = 2
 def "B" {} })")
                   .add("weak.usda", R"(def Xform "World" { double v = 1
 def "A" {} })")
                   .stage();
  EXPECT_EQ(number(*stage, "/World", "v"), 2);
  // One child comes from each layer: A from weak.usda, B from strong.usda, Local from the root.
  EXPECT_EQ(childNames(*stage, "/World"), (std::vector<std::string>{"A", "B", "Local"}));
  // The root and strong.usda only say "over" and give no type, so type and specifier come from the
  // weakest layer.
  EXPECT_EQ(stage->prim(stage->find("/World")).typeName, "Xform");
  EXPECT_EQ(stage->prim(stage->find("/World")).specifier, Specifier::Def);
}

// The list is built from weak to strong: edit.usda deletes a and appends c, giving [c]; the root
// then prepends a and b, giving [a, b, c]. Had the delete applied last, [b, c] would be left, with
// v = 2 and a = 3.
TEST(Compose, ListEditedReferencesInStrengthOrder) {
  auto stage = Layers()
                   .add("root.usda", R"((subLayers = [@edit.usda@])
def "P" (prepend references = [@a.usda@, @b.usda@]) {}
)")
                   .add("edit.usda", R"(over "P" (delete references = @a.usda@
 append references = @c.usda@) {})")
                   .add("a.usda", R"((defaultPrim = "A") def "A" { double v = 1
 double a = 1 })")
                   .add("b.usda", R"((defaultPrim = "B") def "B" { double v = 2 })")
                   .add("c.usda", R"((defaultPrim = "C") def "C" { double v = 3
 double a = 3 })")
                   .stage();
  // The root layer is stronger than its sublayer: its prepend applies after the delete.
  EXPECT_EQ(number(*stage, "/P", "v"), 1);
  EXPECT_EQ(number(*stage, "/P", "a"), 1);
}

TEST(Compose, InheritsAreStrongerThanReferencesAndSpecializesWeakest) {
  auto stage = Layers()
                   .add("root.usda", R"(
class "_C" { double v = 1 }
def "S" { double v = 5
 double s = 5 }
def "P" (inherits = </_C> references = @asset.usda@ specializes = </S>) {}
)")
                   .add("asset.usda", R"((defaultPrim = "A")
def "A" (inherits = </_AC>) { double v = 2
 double r = 2 }
class "_AC" { double r = 4
 double c = 4 }
)")
                   .stage();
  // Three arcs offer v: the class 1, the reference 2, the specialized prim 5.
  EXPECT_EQ(number(*stage, "/P", "v"), 1);
  EXPECT_EQ(number(*stage, "/P", "r"), 2);  // inside the reference its own opinions come first
  EXPECT_EQ(number(*stage, "/P", "c"), 4);
  // Only /S holds s, so even the weakest arc contributes where nothing stronger speaks.
  EXPECT_EQ(number(*stage, "/P", "s"), 5);
}

TEST(Compose, ClassesOutsideAReferenceAreOverriddenWhereItIsMade) {
  auto stage = Layers()
                   .add("root.usda", R"(
def "P" (references = @asset.usda@</A>) {}
class "_AC" { double c = 9 }
)")
                   .add("asset.usda", R"(
def "A" (inherits = </_AC>) { def "Child" {} }
class "_AC" { double c = 4
 def "Child" { double k = 1 } }
)")
                   .stage();
  // The inherit is written in asset.usda, yet the root layer's class of the same path is consulted
  // too, and its 9 beats the asset's 4.
  EXPECT_EQ(number(*stage, "/P", "c"), 9);
  // The child k comes from is the asset's own /_AC/Child, so overriding the class from outside
  // adds to it without replacing it.
  EXPECT_EQ(number(*stage, "/P/Child", "k"), 1);
}

TEST(Compose, VariantSelectedByAStrongerLayerPullsInItsPayloadNextRound) {
  Layers layers;
  layers
      .add("root.usda", R"(
def "P" (references = @asset.usda@ variants = { string look = "b" }) {}
)")
      .add("asset.usda", R"((defaultPrim = "A")
def "A" (variants = { string look = "a" } prepend variantSets = "look") {
  variantSet "look" = {
    "a" { double v = 1 }
    "b" (payload = @heavy.usda@) { double v = 2 }
  }
})");
  // The root's choice of "b" beats the asset's "a", and only then does the payload inside "b" come
  // into play. It is not loaded yet, so this round names it and yields no stage.
  auto first = layers.compose();
  EXPECT_EQ(first.needed, std::vector<std::string>{"local:///heavy.usda"});
  EXPECT_FALSE(first.stage);
  layers.add("heavy.usda", R"((defaultPrim = "H") def Mesh "H" { double h = 7 })");
  auto stage = layers.stage();
  EXPECT_EQ(number(*stage, "/P", "v"), 2);
  EXPECT_EQ(number(*stage, "/P", "h"), 7);
  EXPECT_EQ(stage->prim(stage->find("/P")).typeName, "Mesh");
}

TEST(Compose, InactivePrimsKeepNoChildren) {
  auto stage = Layers()
                   .add("root.usda", R"((subLayers = [@off.usda@])
def "P" { def "C" {} })")
                   .add("off.usda", R"(over "P" (active = false) {})")
                   .stage();
  // The root layer's own silence leaves the sublayer's opinion in place.
  EXPECT_FALSE(stage->prim(stage->find("/P")).active);
  // The child is gone although the stronger root layer defines it.
  EXPECT_EQ(stage->find("/P/C"), kNoPrim);
}

TEST(Compose, CyclesAndMissingLayersAreDiagnosticsOnce) {
  Layers layers;
  layers
      .add("root.usda", R"((subLayers = [@a.usda@, @gone.usda@])
def "P" (references = </Q>) {}
def "Q" (references = </P>) {}
def "R" (references = @gone.usda@) {}
def "S" (references = </S/T>) { def "T" {} }
)")
      .add("a.usda", R"((subLayers = [@root.usda@]))");
  // Two arcs name gone.usda, the root's sublayer list and /R's reference, but it is asked for
  // once.
  EXPECT_EQ(layers.compose().needed, std::vector<std::string>{"local:///gone.usda"});
  layers.markUnavailable("gone.usda");
  auto c = layers.compose();
  ASSERT_TRUE(c.stage);
  // Comparing the whole list fixes both order and number of messages: /R's reference to gone.usda
  // adds no second one. Each cycle is reported at the arc that closes it. Composing /P goes to /Q,
  // whose reference returns to /P, so the message names /P as introduced by /Q; composing /Q gives
  // the mirror image. /S refers to its own descendant.
  EXPECT_EQ(c.stage->diagnostics(),
            (std::vector<std::string>{
                "unresolved sublayer @gone.usda@ introduced by @local:///root.usda@",
                "sublayer cycle: @root.usda@ introduced by @local:///a.usda@ is a layer that "
                "includes it",
                "composition cycle: reference @@</P> introduced by @local:///root.usda@</Q> leads "
                "back into itself",
                "composition cycle: reference @@</Q> introduced by @local:///root.usda@</P> leads "
                "back into itself",
                "composition cycle: reference @@</S/T> introduced by @local:///root.usda@</S> "
                "leads back into itself",
            }));
}

TEST(Compose, InstancesShareOnePrototype) {
  auto stage = Layers()
                   .add("root.usda", R"(
def "A" (instanceable = true references = </Asset>) { def "Local" {} }
def "B" (instanceable = true references = </Asset>) {}
def "C" (instanceable = true) { def "Own" {} }
class "Asset" { def Mesh "M" {} }
)")
                   .stage();
  uint32_t a = stage->find("/A"), b = stage->find("/B"), c = stage->find("/C");
  // The first instance met is its own prototype, and /B points to it instead of holding children.
  EXPECT_EQ(stage->prim(a).prototype, a);
  EXPECT_EQ(stage->prim(b).prototype, a);
  EXPECT_EQ(stage->prim(c).prototype, kNoPrim);  // nothing to share without arcs
  // "Local" is missing: what an instance defines below itself is dropped, or /A and /B could not
  // share children.
  EXPECT_EQ(childNames(*stage, "/A"), std::vector<std::string>{"M"});
  EXPECT_TRUE(stage->prim(b).children.empty());
}

TEST(Compose, PrimsNestAtMostTheLimit) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "def \"P\" {\n";
    return text + std::string(depth, '}');
  };
  EXPECT_TRUE(Layers().add("ok.usda", nested(256)).stage());
  Layers deep;
  // Stands outside the try: the text itself has to read, so the limit tested is that of composing.
  deep.add("deep.usda", nested(257));
  try {
    deep.compose();
    FAIL() << "composed";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "resource limit exceeded: prims nest more than 256 levels deep");
  }
}

TEST(Compose, ValuesAtTheStartTimeThroughLayerOffsets) {
  auto stage = Layers()
                   .add("root.usda", R"((startTimeCode = 12 subLayers = [@anim.usda@ (offset = 10)])
def "P" { double d = 3
 double d.timeSamples = { 0: 100 } })")
                   .add("anim.usda", R"(over "P" { double t.timeSamples = { 0: 0, 4: 8 } })")
                   .stage();
  EXPECT_EQ(number(*stage, "/P", "d"), 100);  // samples win over the default at a time
  // Time 2 lies halfway between the samples at 0 and 4, so the value is halfway from 0 to 8.
  EXPECT_EQ(number(*stage, "/P", "t"), 4);    // stage time 12 is the sublayer's time 2
  // Without a startTimeCode the default 3 beats the sample 100. With no default the earliest
  // sample counts, here 7 at time 2, although it is written after the one at 5.
  auto still = Layers()
                   .add("still.usda", R"(def "P" { double d = 3
 double d.timeSamples = { 0: 100 }
 double t.timeSamples = { 5: 1, 2: 7 } })")
                   .stage();
  EXPECT_EQ(number(*still, "/P", "d"), 3);
  EXPECT_EQ(number(*still, "/P", "t"), 7);
}

}  // namespace
}  // namespace usd
