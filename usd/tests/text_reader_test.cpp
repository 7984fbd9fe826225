/*
 * Feeds short text layers to readTextLayer and checks the Layer that comes back: its spec tree,
 * its typed field values, and the ReadError raised for bad input. Well-formed cases mostly go
 * through read(), which supplies the header line, and then look fields up by path and unwrap the
 * type they expect. Malformed layers sit in a table of text and expected message that one
 * parameterised test runs through. Nesting is tried at the limit and one level past it, and a few
 * very large generated layers keep an eye on reading time. The tests share no state, so their
 * order does not matter.
 */
#include "formats/text/text_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "io/errors.hpp"
#include "io/limits.hpp"
#include "layer/dump.hpp"
#include "shapes.hpp"
#include "test_support.hpp"

namespace usd {
namespace {

Layer read(const std::string& body) {
  return readTextLayer("#usda 1.0\n" + body, "local:///t.usda");
}

using test::field;
using test::kMany;

TEST(TextReader, BuildsTheSpecTreeWithChildrenAndProperties) {
  Layer l = read(R"(
def Xform "A" {
  float x = 1
  rel r = [</A/B>, </A/B.x>]
  def "B" { float x.connect = </A.x> }
  variantSet "v" = { "one" { def "C" {} } "two" {} }
}
)");
  // Specs come back in path order, not in the order of the text: r is declared after x, yet /A.r
  // precedes /A.x. The expected list agrees with comparing the path texts byte by byte, so '.'
  // sorts before '/', '/' before '{', and /A{v=} lands behind its own variants because '}' is
  // greater than the 'o' of one and the 't' of two.
  std::vector<std::string> paths;
  for (const auto& [p, s] : l.specs) paths.push_back(p.text() + ":" + specTypeName(s.type));
  EXPECT_EQ(paths, (std::vector<std::string>{"/:pseudoRoot", "/A:prim", "/A.r:relationship",
                                             "/A.x:attribute", "/A/B:prim", "/A/B.x:attribute",
                                             "/A{v=one}:variant", "/A{v=one}C:prim",
                                             "/A{v=two}:variant", "/A{v=}:variantSet"}));
  // Unlike the spec map, this list keeps the order of declaration, x and then r. The child prim B
  // does not belong in it.
  EXPECT_EQ(*field(l, "/A", "properties").get<Texts>(), (Texts{TextKind::Token, true, {"x", "r"}}));
  EXPECT_EQ(*field(l, "/A", "variantSetChildren").get<Texts>(),
            (Texts{TextKind::Token, true, {"v"}}));
  EXPECT_EQ(*field(l, "/A{v=}", "variantChildren").get<Texts>(),
            (Texts{TextKind::Token, true, {"one", "two"}}));
  // A relationship assigned without prepend, append or delete gives an explicit list. The ASSERT
  // guards the dereferences that follow it.
  auto targets = field(l, "/A.r", "targetPaths").get<PathListOp>();
  ASSERT_TRUE(targets);
  EXPECT_TRUE(targets->isExplicit);
  EXPECT_EQ(targets->explicitItems.size(), 2u);
  // A connection written as a bare path, without brackets, still becomes a list, here with one
  // explicit item.
  EXPECT_EQ(field(l, "/A/B.x", "connectionPaths").get<PathListOp>()->explicitItems[0].text(),
            "/A.x");
}

TEST(TextReader, ReadsValuesOfTheStandardTypes) {
  Layer l = read(R"(
def "P" {
  quath qh = (1, 0.5, 0.25, 0.125)
  quatd[] qs = [(0.5, 1, 2, 3)]
  half h = 0.1
  matrix2d m = ((1, 2), (3, 4))
  uint64 u = 18446744073709551615
  double notANumber = nan
  float negInf = -inf
  string s = 'single \'quoted\''
  string multi = """two
lines"""
  asset a = @@@odd@name@@@
  token[] t = ["a", "b",]
  dictionary d = { string k = "v" }
  int[] empty = []
}
)");
  auto q = field(l, "/P.qh", "default").get<Numbers>();
  // Stored imaginary part first, whatever the text order.
  EXPECT_EQ(std::get<std::vector<float>>(q->data), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
  EXPECT_EQ(std::get<std::vector<double>>(field(l, "/P.qs", "default").get<Numbers>()->data),
            (std::vector<double>{1, 2, 3, 0.5}));
  // Halves are rounded to half precision on reading, even though they are held as floats. Near 0.1
  // the halves lie 1/16384 apart, and 0.1 * 16384 = 1638.4, so the nearest one is 1638/16384 =
  // 0.0999755859375.
  EXPECT_EQ(std::get<std::vector<float>>(field(l, "/P.h", "default").get<Numbers>()->data)[0],
            0.0999755859375f);
  EXPECT_EQ(std::get<std::vector<double>>(field(l, "/P.m", "default").get<Numbers>()->data),
            (std::vector<double>{1, 2, 3, 4}));
  // This value has to be kept as a 64-bit integer from text to storage. A detour through double
  // would round it up to 2^64, which no longer fits.
  EXPECT_EQ(std::get<std::vector<uint64_t>>(field(l, "/P.u", "default").get<Numbers>()->data)[0],
            UINT64_MAX);
  // NaN compares unequal to itself, so this needs isnan where the next line can use plain
  // equality.
  EXPECT_TRUE(std::isnan(*numberOf(field(l, "/P.notANumber", "default"))));
  EXPECT_EQ(*numberOf(field(l, "/P.negInf", "default")), -INFINITY);
  EXPECT_EQ(*textOf(field(l, "/P.s", "default")), "single 'quoted'");
  EXPECT_EQ(*textOf(field(l, "/P.multi", "default")), "two\nlines");
  // Between triple @ marks a single @ is part of the path, which the shorter @...@ form could not
  // express.
  EXPECT_EQ(*textOf(field(l, "/P.a", "default")), "odd@name");
  // The text has a comma after "b", and it must not produce a third, empty item.
  EXPECT_EQ(field(l, "/P.t", "default").get<Texts>()->items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*textOf(*field(l, "/P.d", "default").get<Dictionary>()->find("k")), "v");
  EXPECT_EQ(field(l, "/P.empty", "default").get<Numbers>()->size(), 0u);
  // JSON has no way to write NaN as a number, so the dump is expected to give null for it while
  // keeping the type name.
  EXPECT_NE(
      dumpLayerJson(l).find(
          "\"/P.notANumber\":{\"type\":\"attribute\",\"fields\":{\"default\":{\"double\":null}"),
      std::string::npos);
}

// Several entries sit at the edges of exact double arithmetic: 1e22 is the largest power of ten a
// double holds exactly and 1e23 is already inexact, 9007199254740993 is 2^53 + 1 and rounds to
// 9007199254740992, and 2.2250738585072014e-308 is the smallest normal double.
TEST(TextReader, ReadsDecimalsExactlyAsTheCLibraryDoes) {
  // The quick path for short decimals must give the same double as strtod, and long or extreme
  // forms must still be read through strtod.
  const std::vector<std::string> texts = {"0",
                                          "-0",
                                          "1",
                                          "0.1",
                                          "-2.5e-3",
                                          "123456789012345",
                                          "1e22",
                                          "1e23",
                                          "1.5e-22",
                                          "1e-23",
                                          "0.000001",
                                          "9007199254740993",
                                          "3.14159265358979",
                                          "1234567890123456789",
                                          "2.2250738585072014e-308",
                                          "17.000000000000001",
                                          "1E5",
                                          "+4.25",
                                          "100.",
                                          "6.02214076e23",
                                          "0.30000000000000004"};
  std::string body = "def \"P\" {\n  double[] d = [";
  // The last number is followed by a comma too, which the reader accepts before the closing
  // bracket.
  for (const auto& t : texts) body += t + ", ";
  body += "]\n}\n";
  Layer l = read(body);
  const auto& got = std::get<std::vector<double>>(field(l, "/P.d", "default").get<Numbers>()->data);
  // Stops here on a wrong count, since the loop below indexes got by the size of texts.
  ASSERT_EQ(got.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const double want = std::strtod(texts[i].c_str(), nullptr);
    // Comparing the bytes tells -0 from 0, which == would treat as equal, and lets no difference
    // in the last bit through.
    EXPECT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << texts[i];
  }
}

// Several field names differ from the words in the text: variantSets is looked up as
// variantSetNames, variants as variantSelection, and reorder nameChildren as primOrder. A single
// item without brackets, as in the delete and append lines, counts as a list of one.
TEST(TextReader, ReadsListEditsAndArcs) {
  Layer l = read(R"(
def "P" (
  prepend references = [@a.usda@</X> (offset = 2; scale = 0.5), </Local>]
  delete references = @gone.usda@
  append payload = @p.usda@
  prepend variantSets = ["x", "y"]
  variants = { string x = "one" }
)
{
  reorder nameChildren = ["b", "a"]
}
)");
  auto refs = field(l, "/P", "references").get<ReferenceListOp>();
  ASSERT_TRUE(refs);
  EXPECT_FALSE(refs->isExplicit);
  ASSERT_EQ(refs->prependedItems.size(), 2u);
  EXPECT_EQ(refs->prependedItems[0].assetPath, "a.usda");
  EXPECT_EQ(refs->prependedItems[0].primPath.text(), "/X");
  // The first number is the offset and the second the scale, as in the parentheses after the
  // reference path.
  EXPECT_EQ(refs->prependedItems[0].layerOffset, (LayerOffset{2, 0.5}));
  // A reference without an asset part points into the same layer, so only its prim path is
  // checked.
  EXPECT_EQ(refs->prependedItems[1].primPath.text(), "/Local");
  EXPECT_EQ(refs->deletedItems[0].assetPath, "gone.usda");
  EXPECT_EQ(field(l, "/P", "payload").get<PayloadListOp>()->appendedItems[0].assetPath, "p.usda");
  EXPECT_EQ(field(l, "/P", "variantSetNames").get<StringListOp>()->prependedItems,
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(field(l, "/P", "variantSelection").get<VariantSelections>()->selections.at("x"), "one");
  EXPECT_EQ(field(l, "/P", "primOrder").get<Texts>()->items, (std::vector<std::string>{"b", "a"}));
}

// A variant name may start with a digit and hold '-' or '|', none of which a prim name allows at
// that place, and Path::parse has to accept the same spellings for the lookups to work. A space is
// still refused.
TEST(TextReader, AcceptsVariantNamesThatAreNotIdentifiers) {
  Layer l = read("def \"A\" { variantSet \"lod\" = { \"2k-high|x\" {} \"0\" {} } }");
  EXPECT_TRUE(l.spec(*Path::parse("/A{lod=2k-high|x}")));
  EXPECT_TRUE(l.spec(*Path::parse("/A{lod=0}")));
  EXPECT_THROW(read("def \"A\" { variantSet \"lod\" = { \"a b\" {} } }"), ReadError);
}

// The byte order mark comes before the header, so it has to be skipped before the "#usda" check.
// The trailing comment also shows that a comment ends at the line break without swallowing the
// closing brace.
TEST(TextReader, AcceptsByteOrderMarksCrlfAndComments) {
  Layer crlf = readTextLayer(
      "\xEF\xBB\xBF#usda 1.0\r\n# comment\r\ndef \"A\" {\r\n  float x = 1 # trailing\r\n}\r\n",
      "local:///c.usda");
  EXPECT_TRUE(crlf.spec(*Path::parse("/A.x")));
}

// One malformed layer and the message it must cause. The error text is matched from the very first
// character of what(), layer name included, and anything after the given prefix is ignored, so a
// row may leave out the tail of a message.
struct BadText {
  const char* name;
  std::string text;
  std::string error;  // the start of the message after "local:///t.usda:"
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in reports instead
// of the raw bytes of the struct. It has to stay in the same namespace as BadText for that.
void PrintTo(const BadText& b, std::ostream* os) { *os << b.name; }

class TextReaderErrors : public testing::TestWithParam<BadText> {};

TEST_P(TextReaderErrors, FailWithPositionAndReason) {
  try {
    readTextLayer(GetParam().text, "local:///t.usda");
    FAIL() << "read without error";
  } catch (const ReadError& e) {
    // rfind with start position 0 can match at the beginning or not at all, which makes it a
    // prefix test.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().error, 0), 0u) << e.what();
  }
}

// Positions are line:column, both counted from 1. An unclosed string, path or asset is reported
// where it opens, but an unclosed prim body or metadata block where the text ends.
// ColumnsCountCharacters shows the difference between characters and bytes: its doc string holds
// four characters in eleven bytes, so vec3 stands at column 26, while counting bytes would give
// 33. The row names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderErrors,
    testing::Values(
        BadText{"NoHeader", "def \"A\" {}", "local:///t.usda: not a text layer"},
        BadText{"WrongVersion", "#usda 2.0\n",
                "local:///t.usda: unsupported text layer version '2.0'"},
        BadText{"InvalidUtf8", "#usda 1.0\ndef \"\xC3\x28\" {}",
                "file local:///t.usda is not valid UTF-8"},
        BadText{"OverlongUtf8", "#usda 1.0\n# \xC0\xAF\n",
                "file local:///t.usda is not valid UTF-8"},
        BadText{"UnterminatedString", "#usda 1.0\ndef \"A {}\n",
                "local:///t.usda:2:5: unterminated string"},
        BadText{"UnterminatedTripleString", "#usda 1.0\n(\"\"\"doc\n",
                "local:///t.usda:2:2: unterminated string"},
        BadText{"UnterminatedBody", "#usda 1.0\ndef \"A\" {\n",
                "local:///t.usda:3:1: unterminated prim body"},
        BadText{"UnterminatedArray", "#usda 1.0\ndef \"A\" { int[] a = [1, 2",
                "local:///t.usda:2:26: expected ']'"},
        BadText{"UnterminatedMetadata", "#usda 1.0\n( upAxis = \"Y\"\n",
                "local:///t.usda:3:1: unterminated metadata"},
        BadText{"UnterminatedPath", "#usda 1.0\ndef \"A\" { rel r = </B }",
                "local:///t.usda:2:19: unterminated path"},
        BadText{"UnterminatedAsset", "#usda 1.0\n( subLayers = [@a.usda] )",
                "local:///t.usda:2:16: unterminated asset path"},
        BadText{"UnknownType", "#usda 1.0\ndef \"A\" { vec3 x = 1 }",
                "local:///t.usda:2:11: unknown value type 'vec3'"},
        BadText{"InvalidPrimName", "#usda 1.0\ndef \"1A\" {}",
                "local:///t.usda:2:5: invalid prim name"},
        BadText{"DuplicatePrim", "#usda 1.0\ndef \"A\" {}\nover \"A\" {}",
                "local:///t.usda:3:6: duplicate prim /A"},
        BadText{"IntegerOutOfRange", "#usda 1.0\ndef \"A\" { int x = 4294967296 }",
                "local:///t.usda:2:19: integer out of range"},
        BadText{"FloatForInteger", "#usda 1.0\ndef \"A\" { int x = 1.5 }",
                "local:///t.usda:2:19: expected an integer"},
        BadText{"NanForInteger", "#usda 1.0\ndef \"A\" { int x = nan }",
                "local:///t.usda:2:19: expected an integer"},
        BadText{"ShortVector", "#usda 1.0\ndef \"A\" { float3 x = (1, 2) }",
                "local:///t.usda:2:27: expected ','"},
        BadText{"PropertyAtRoot", "#usda 1.0\nfloat x = 1", "local:///t.usda:2:1: expected a prim"},
        BadText{"BadListEdit", "#usda 1.0\ndef \"A\" (prepend kind = \"x\") {}",
                "local:///t.usda:2:18: 'kind' cannot be list-edited"},
        BadText{"StructureAsMetadata", "#usda 1.0\ndef \"A\" (properties = @x.usda@) {}",
                "local:///t.usda:2:10: 'properties' is not a metadata name"},
        BadText{"RetypedAttribute",
                "#usda 1.0\ndef \"A\" {\n color3f c = (1, 1, 1)\n"
                " color4f c.connect = </B.out>\n}",
                "local:///t.usda:4:2: attribute /A.c is declared again with another "
                "type"},
        BadText{"ValueAsMetadata", "#usda 1.0\ndef \"A\" (typeName = \"Mesh\") {}",
                "local:///t.usda:2:10: 'typeName' is not a metadata name"},
        // Positions: columns count characters, not bytes; every line break starts a line.
        BadText{"ColumnsCountCharacters",
                "#usda 1.0\ndef \"A\" (doc = \"\xC3\xA9\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\") { "
                "vec3 x }",
                "local:///t.usda:2:26: unknown value type 'vec3'"},
        BadText{"LineContinuation", "#usda 1.0\ndef \"A\" {\\\n  float3 x = (1, 2 3) }",
                "local:///t.usda:3:20: expected ',', found '3'"},
        BadText{"AfterComments",
                "#usda 1.0\n# one \xC3\xA9\ndef \"A\" { # two\n  int[] a = [1, 2, x] }",
                "local:///t.usda:4:20: expected an integer, found 'x'"},
        BadText{"AfterTripleStringLines",
                "#usda 1.0\n(\n doc = \"\"\"a\n\xC3\xA9"
                "b\nc\"\"\" ) def \"A\" { int i = 1.5 }",
                "local:///t.usda:5:26: expected an integer, found '1.5'"},
        BadText{"CarriageReturns", "#usda 1.0\r\ndef \"A\" {\r\n  int i = (1)\r\n}",
                "local:///t.usda:3:11: expected an integer, found '('"},
        BadText{"BadHexEscape", "#usda 1.0\ndef \"A\" { string s = \"ab\\xz\" }",
                "local:///t.usda:2:25: invalid \\x escape"},
        // Array elements that are not numbers.
        BadText{"StringInVectorArray",
                "#usda 1.0\ndef \"A\" { float3[] p = [(1, 2, 3), (4, 5, \"x\")] }",
                "local:///t.usda:2:43: expected a number, found a string"},
        BadText{"WordInDoubleArray",
                "#usda 1.0\ndef \"A\" { double[] d = [-inf, +nan, 1e5, .5, -.5e-3, 1, infx] }",
                "local:///t.usda:2:57: expected a number, found 'infx'"},
        BadText{"WordInBoolArray", "#usda 1.0\ndef \"A\" { bool[] b = [true, 0, 2, false, maybe] }",
                "local:///t.usda:2:42: expected a number, found 'maybe'"},
        BadText{"ArrayAtEndOfFile", "#usda 1.0\ndef \"A\" { float[] f = [1, 2,",
                "local:///t.usda:2:29: expected a number, found the end of the file"},
        BadText{"ShortQuaternion", "#usda 1.0\ndef \"A\" { quatf q = (1, 2, 3) }",
                "local:///t.usda:2:29: expected ',', found ')'"}),
    [](const auto& info) { return info.param.name; });

TEST(TextReader, GuardsTheStackAgainstDeepNesting) {
  // Each level opens on its own line, and the closing braces balance it, so depth is the sole
  // thing that can make this text fail.
  auto nested = [](size_t depth) {
    std::string s = "#usda 1.0\n";
    for (size_t i = 0; i < depth; ++i) s += "def \"P\" {\n";
    for (size_t i = 0; i < depth; ++i) s += "}\n";
    return s;
  };
  // Scenes as deep as composition allows still read.
  EXPECT_NO_THROW(readTextLayer(nested(limits::kPrimDepth + 10), "local:///d.usda"));
  try {
    // Far beyond the limit, so a reader that recursed without counting would risk running out of
    // stack rather than throwing.
    readTextLayer(nested(100000), "local:///d.usda");
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "resource limit exceeded: layer local:///d.usda nests more than 1024 levels deep");
  }
  // The brackets are never closed. The reader has to give up with a ReadError while still going
  // down; which message it gives is left open here.
  std::string brackets = "#usda 1.0\n( customLayerData = { double[] x = " + std::string(50000, '[');
  EXPECT_THROW(readTextLayer(brackets, "local:///b.usda"), ReadError);
  std::string dicts = "#usda 1.0\n( customLayerData = {";
  // Each round opens one more dictionary inside the last, again without closing it.
  for (int i = 0; i < 5000; ++i) dicts += " dictionary d = {";
  EXPECT_THROW(readTextLayer(dicts, "local:///b.usda"), ReadError);
}

// Pairs a name with a generator that returns the text of a layer nested the given number of levels
// deep, so one test body can cover different kinds of nesting.
struct Nesting {
  const char* name;
  std::string (*layer)(size_t levels);
};

void PrintTo(const Nesting& n, std::ostream* os) { *os << n.name; }

class TextNesting : public testing::TestWithParam<Nesting> {};

// Whatever nests, the limit counts every bracket and body alike, and holds at one past it; and
// reading as deep as the limit takes no more stack than a little.
TEST_P(TextNesting, ReadsUpToTheLimitAndRefusesOneLevelMore) {
  // Built before the small stack is entered, so that the reader alone has to fit into the 64 KiB
  // and not the generator as well.
  std::string atLimit = GetParam().layer(limits::kTextNesting);
  EXPECT_NO_THROW(
      test::onSmallStack(64 * 1024, [&] { readTextLayer(atLimit, "local:///n.usda"); }));
  try {
    readTextLayer(GetParam().layer(limits::kTextNesting + 1), "local:///n.usda");
    FAIL();
  } catch (const ReadError& e) {
    // The message is compared whole and with the figure spelled out, whereas the depth tried above
    // comes from limits::kTextNesting.
    EXPECT_EQ(std::string(e.what()),
              "resource limit exceeded: layer local:///n.usda nests more than 1024 levels deep");
  }
}

// A captureless function pointer is all that Nesting stores, so a new kind of nesting needs just a
// generator with the same signature and a row here.
INSTANTIATE_TEST_SUITE_P(Table, TextNesting,
                         testing::Values(Nesting{"Prims", tools::shapes::nestedPrims},
                                         Nesting{"Dictionaries", tools::shapes::nestedDictionaries},
                                         Nesting{"Variants", tools::shapes::nestedVariants},
                                         Nesting{"ReferenceData",
                                                 tools::shapes::nestedReferenceData}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second statement for the same property adds to the spec that is already there, as
// x.timeSamples does for x, and must not list the name again. Order follows the first mention: x,
// r, y.
TEST(TextReader, ListsPropertiesAndVariantSetsDeclaredTwiceOnce) {
  Layer l = read(R"(
def "P" {
  float x = 1
  rel r
  float x.timeSamples = { 1: 2 }
  rel r = </P>
  variantSet "v" = { "a" {} }
  variantSet "v" = { "b" {} }
  float y
}
)");
  EXPECT_EQ(field(l, "/P", "properties").get<Texts>()->items,
            (std::vector<std::string>{"x", "r", "y"}));
  EXPECT_EQ(field(l, "/P", "variantSetChildren").get<Texts>()->items,
            (std::vector<std::string>{"v"}));
  // Repeating a name is fine within one kind of property, but an attribute cannot be declared
  // again as a relationship.
  EXPECT_THROW(read("def \"P\" { float x\n rel x }"), ReadError);
}

// For b the text gives 1 and then 3, and 3 must win without leaving two entries behind. The keys
// come out sorted as a, b, d although b was written first.
TEST(TextReader, KeepsTheLastOfRepeatedMetadataAndDictionaryKeys) {
  Layer l = read(R"(
def "P" (
  k = 1
  customData = { int b = 1; int a = 2; int b = 3; dictionary d = { int z = 1 } }
  k = 2
) {}
)");
  EXPECT_EQ(*numberOf(field(l, "/P", "k")), 2);
  const auto& d = *field(l, "/P", "customData").get<Dictionary>();
  std::vector<std::string> keys;
  for (const auto& e : d.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(*numberOf(*d.find("b")), 3);
  EXPECT_TRUE(d.find("d")->get<Dictionary>()->find("z"));
}

// Sizes at which reading in time that grows with the square of the input would take seconds.

TEST(TextReader, ReadsAPrimWithVeryManyAttributes) {
  Layer l = readTextLayer(tools::shapes::wideAttributes(kMany), "local:///w.usda");
  const auto& names = field(l, "/Wide", "properties").get<Texts>()->items;
  ASSERT_EQ(names.size(), kMany);
  EXPECT_EQ(names.back(), "a" + std::to_string(kMany - 1));
  // The two extra specs are the pseudo-root and the prim /Wide itself.
  EXPECT_EQ(l.specs.size(), kMany + 2);
}

TEST(TextReader, ReadsASpecWithVeryManyMetadataKeys) {
  Layer l = readTextLayer(tools::shapes::manyMetadata(kMany), "local:///m.usda");
  const Spec* spec = l.spec(*Path::parse("/Noted"));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->fields().size(), kMany + 1);  // and the specifier
  EXPECT_EQ(*numberOf(*spec->field("k" + std::to_string(kMany - 1))), 1);
  // One past the last key must not be found, which shows that the lookup compares names and does
  // not settle for a neighbour.
  EXPECT_FALSE(spec->field("k" + std::to_string(kMany)));
}

// Descending input is the worst case for inserting into a sorted vector, because each new key
// belongs at the front and would shift everything already there.
TEST(TextReader, SortsAVeryLargeDictionaryWrittenInDescendingOrder) {
  Layer l = readTextLayer(tools::shapes::descendingDictionary(kMany), "local:///d.usda");
  const auto& entries = field(l, "/", "customLayerData").get<Dictionary>()->entries;
  ASSERT_EQ(entries.size(), kMany);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

// The second id is 2^53 + 1, which would turn into 9007199254740992 if it passed through a double.
// None gives an explicit list operation rather than no field, and a fraction is refused rather
// than cut off.
TEST(TextReader, ReadsInactiveIdsAsAnInt64ListOperation) {
  Layer l = read(R"(
def PointInstancer "A" (inactiveIds = [12, 9007199254740993]) {}
def PointInstancer "B" (
  prepend inactiveIds = [1, 2]
  delete inactiveIds = 3
) {}
def PointInstancer "C" (inactiveIds = None) {}
)");
  auto a = field(l, "/A", "inactiveIds").get<IntListOp>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isExplicit);
  EXPECT_EQ(a->explicitItems, (std::vector<int64_t>{12, 9007199254740993}));
  auto b = field(l, "/B", "inactiveIds").get<IntListOp>();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->prependedItems, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(b->deletedItems, (std::vector<int64_t>{3}));
  EXPECT_TRUE(field(l, "/C", "inactiveIds").get<IntListOp>()->isExplicit);
  EXPECT_THROW(read("def \"A\" (inactiveIds = [1.5]) {}"), ReadError);
}

// The form that comes last wins. In A the plain assignment clears the prepended and deleted items
// before it; in B the append clears the explicit item and the explicit flag.
TEST(TextReader, AnExplicitListAndListEditsReplaceEachOther) {
  Layer l = read(R"(
def "A" (
  prepend references = [</X>, </Y>]
  delete references = </Z>
  references = </W>
) {}
def "B" (
  references = </W>
  append references = </X>
) {}
)");
  auto a = field(l, "/A", "references").get<ReferenceListOp>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isExplicit);
  ASSERT_EQ(a->explicitItems.size(), 1u);
  EXPECT_TRUE(a->prependedItems.empty());
  EXPECT_TRUE(a->deletedItems.empty());
  auto b = field(l, "/B", "references").get<ReferenceListOp>();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->isExplicit);
  EXPECT_TRUE(b->explicitItems.empty());
  ASSERT_EQ(b->appendedItems.size(), 1u);
  EXPECT_EQ(b->appendedItems[0].primPath.text(), "/X");
}

}  // namespace
}  // namespace usd
