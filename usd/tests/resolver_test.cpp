/*
 * Pins down how an asset path written in one layer becomes a full location, and how package paths
 * with nested brackets are taken apart and put together. A table drives resolve with an anchor
 * layer, an asset path and the expected location, where a null expectation means that nothing may
 * be resolved. Separate tests cover the nesting limit and the string helpers that split, join and
 * validate package paths.
 */
#include "load/resolver.hpp"

#include <gtest/gtest.h>

namespace usd {
namespace {

struct Resolution {
  const char* anchor;
  const char* asset;
  const char* expected;  // nullptr: not resolved
};

void PrintTo(const Resolution& r, std::ostream* os) { *os << r.anchor << " + " << r.asset; }

class Resolve : public testing::TestWithParam<Resolution> {};

TEST_P(Resolve, AgainstTheAnchorLayer) {
  auto r = resolver::resolve(GetParam().anchor, GetParam().asset);
  // The null case is handled first, since building a string from a null expected would be
  // undefined.
  if (!GetParam().expected) {
    EXPECT_FALSE(r) << *r;
  } else {
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, GetParam().expected);
  }
}

// Outside a package, extra parent steps stop at the root: ../../../c.usda from /a/b/ gives
// /c.usda. Inside a package the same excess is refused, so ../x.usda from p.usdz[root.usda]
// resolves to nothing instead of leaving the package. Relative paths replace the innermost file
// and keep all brackets around it, the anchor's query is dropped, and reserved characters are
// escaped, as # to %23.
INSTANTIATE_TEST_SUITE_P(
    Table, Resolve,
    testing::Values(
        Resolution{"local:///a/b/root.usda", "./c.usda", "local:///a/b/c.usda"},
        Resolution{"local:///a/b/root.usda", "c.usda", "local:///a/b/c.usda"},
        Resolution{"local:///a/b/root.usda", "../../../c.usda", "local:///c.usda"},
        Resolution{"local:///a/b/root.usda", "/x/c.usda", "local:///x/c.usda"},
        Resolution{"local:///a/root.usda", "my file #1.usda", "local:///a/my%20file%20%231.usda"},
        Resolution{"https://h.example/r/main/s.usda?x=1", "sub/./t.usda",
                   "https://h.example/r/main/sub/t.usda"},
        Resolution{"https://h.example/r/s.usda", "/abs.usda", "https://h.example/abs.usda"},
        Resolution{"https://h.example/r/s.usda", "https://o.example/a/../b.usda",
                   "https://o.example/b.usda"},
        Resolution{"local:///root.usda", "https://o.example/b.usda", "https://o.example/b.usda"},
        Resolution{"local:///root.usda", "anon:0x1234:tmp.usda", nullptr},
        Resolution{"local:///root.usda", "", nullptr},
        Resolution{"local:///p.usdz[dir/root.usda]", "x.usda", "local:///p.usdz[dir/x.usda]"},
        Resolution{"local:///p.usdz[dir/root.usda]", "../x.usda", "local:///p.usdz[x.usda]"},
        Resolution{"local:///p.usdz[root.usda]", "../x.usda", nullptr},
        Resolution{"local:///p.usdz[root.usda]", "q.usdz[in.usda]",
                   "local:///p.usdz[q.usdz[in.usda]]"},
        Resolution{"local:///p.usdz[q.usdz[in.usda]]", "next.usda",
                   "local:///p.usdz[q.usdz[next.usda]]"},
        Resolution{"local:///d/root.usda", "other.usdz[x/y.usda]",
                   "local:///d/other.usdz[x/y.usda]"},
        Resolution{"local:///p.usdz[root.usda]", "https://o.example/b.usda",
                   "https://o.example/b.usda"}));

TEST(Resolver, RefusesPackagesNestedPastTheLimit) {
  std::string deep = "local:///p.usdz";
  // Each round adds one bracket level inside the last, so the anchor ends up 20 deep; the check
  // below shows that two levels still resolve.
  for (int i = 0; i < 20; ++i) deep = resolver::joinPackage(deep, "q.usdz");
  EXPECT_FALSE(resolver::resolve(deep, "x.usda"));
  EXPECT_TRUE(resolver::resolve("local:///p.usdz[q.usdz[a.usda]]", "x.usda"));
}

TEST(Resolver, SplitsAndJoinsPackagePaths) {
  // The outer split cuts at the first bracket and leaves the nested rest whole.
  EXPECT_EQ(resolver::splitOuter("a.usdz[b.usdz[c.usda]]"),
            std::make_pair(std::string("a.usdz"), std::string("b.usdz[c.usda]")));
  // The inner split takes off just the deepest name, and joinPackage below undoes it by adding a
  // level inside the existing brackets.
  EXPECT_EQ(resolver::splitInner("a.usdz[b.usdz[c.usda]]"),
            std::make_pair(std::string("a.usdz[b.usdz]"), std::string("c.usda")));
  EXPECT_EQ(resolver::joinPackage("a.usdz[b.usdz]", "c.usda"), "a.usdz[b.usdz[c.usda]]");
  EXPECT_EQ(resolver::fetchedFile("https://h.example/a.usdz[b.usdz[c.usda]]"),
            "https://h.example/a.usdz");
  // The deepest file decides, in lower case and without a query; a name with no dot gives an empty
  // string.
  EXPECT_EQ(resolver::extensionOf("a.usdz[b.usdz[c.USDA]]"), "usda");
  EXPECT_EQ(resolver::extensionOf("https://h.example/x.USDC?download=1"), "usdc");
  EXPECT_EQ(resolver::extensionOf("local:///noext"), "");
  EXPECT_TRUE(resolver::isValidPackageRelative("a.usdz[t/x.png]"));
  EXPECT_TRUE(resolver::isValidPackageRelative("a.usdz[b.usdz[x.png]]"));
  // One broken rule each: empty brackets, a missing close, a parent step, text between closing
  // brackets, no package name, an absolute inner path.
  for (const char* bad :
       {"a.usdz[]", "a.usdz[x", "a.usdz[../x.png]", "a.usdz[x]y]", "[x.png]", "a.usdz[/x.png]"})
    EXPECT_FALSE(resolver::isValidPackageRelative(bad)) << bad;
}

}  // namespace
}  // namespace usd
