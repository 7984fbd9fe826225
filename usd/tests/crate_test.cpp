/*
 * Checks the binary layer reader against three yardsticks: the text form of the same layer, files
 * written by OpenUSD, and bytes assembled by hand. Layers are mostly compared through
 * dumpLayerJson, so one string comparison covers specs, fields and value kinds. Further tests
 * damage or truncate a good file and expect a ReadError, or push nesting and size to their limits.
 * The writer in tools supplies most of the binary input, while HandMadeCrate builds a layer
 * without it, so that a mistake shared by reader and writer cannot hide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "crate_writer.hpp"
#include "formats/crate/compression.hpp"
#include "formats/crate/crate_format.hpp"
#include "formats/crate/crate_reader.hpp"
#include "formats/text/text_reader.hpp"
#include "io/errors.hpp"
#include "io/limits.hpp"
#include "layer/dump.hpp"
#include "layer/field_table.hpp"
#include "load/loader.hpp"
#include "shapes.hpp"
#include "test_support.hpp"

namespace usd {
namespace {

using test::readFixture;

using test::field;
using test::kMany;

// The extension in location, or the first bytes for ".usd", decides which reader runs. A fresh
// Loader for each call keeps one form from being answered out of another's layers. The dump must
// not depend on the location, since callers compare dumps made under different names.
std::string dumpOf(const std::string& location, const std::string& bytes) {
  Loader loader;
  auto result = loader.addLayer(location, Bytes::copyOf(bytes));
  if (!result.ok()) throw std::runtime_error(result.error());
  return dumpLayerJson(*loader.layer(location));
}

TEST(Crate, TextBinaryAndPackagedFormsReadToTheSameSpecs) {
  std::string text = dumpOf("local:///scene/scene.usda", readFixture("scene/scene.usda"));
  EXPECT_EQ(dumpOf("local:///scene/scene.usdc", readFixture("scene/scene.usdc")), text);
  EXPECT_EQ(dumpOf("local:///scene/scene.usdz", readFixture("scene/scene.usdz")), text);
  // ".usd" is told apart by its first bytes.
  EXPECT_EQ(dumpOf("local:///scene/scene.usd", readFixture("scene/scene.usdc")), text);
  EXPECT_EQ(dumpOf("local:///scene/scene.usd", readFixture("scene/scene.usda")), text);
}

// Binary layers written by OpenUSD (usd/tools/openusd) next to OpenUSD's text form of the same
// flattened layer: both must read to the same layer.
class OpenUsdFixtures : public testing::TestWithParam<const char*> {};

TEST_P(OpenUsdFixtures, BinaryFormReadsLikeItsTextForm) {
  // Each parameter is the base name of a pair of fixtures, one text and one binary.
  std::string name = std::string("openusd/") + GetParam();
  std::string text = dumpOf("local:///" + name + ".usda", readFixture(name + ".usda"));
  EXPECT_EQ(dumpOf("local:///" + name + ".usdc", readFixture(name + ".usdc")), text);
}

// OpenUSD's text form of a layer lists each prim's properties by name.
Layer withSortedProperties(Layer l) {
  // Works on its own copy of the layer, so the caller's keeps its order. Only the property name
  // lists are sorted; the order of other lists, such as list edits, still counts in a comparison.
  for (auto& [path, spec] : l.specs)
    if (Value* properties = spec.field(fields::kProperties))
      if (auto* names = std::get_if<Texts>(&properties->v))
        std::sort(names->items.begin(), names->items.end());
  return l;
}

// OpenUSD read our writer's binary form and wrote its layer, unflattened, as text: list edits,
// arcs and values must come back as our text form has them.
TEST_P(OpenUsdFixtures, ReadsOurBinaryFormLikeOurTextForm) {
  std::string name = GetParam();
  std::string ours = name + "/" + name;
  Layer text = readTextLayer(readFixture(ours + ".usda"), ours + ".usda");
  Layer binary = readCrateLayer(readFixture(ours + ".usdc"), ours + ".usdc");
  Layer openUsd = readTextLayer(readFixture("openusd/" + name + ".from-ours.usda"), "o.usda");
  // Both forms are ours and must agree in order too. Only the comparison with OpenUSD's text needs
  // sorting, and it is applied to both sides.
  EXPECT_EQ(dumpLayerJson(binary), dumpLayerJson(text));
  EXPECT_EQ(dumpLayerJson(withSortedProperties(openUsd)),
            dumpLayerJson(withSortedProperties(text)));
}

INSTANTIATE_TEST_SUITE_P(Crate, OpenUsdFixtures, testing::Values("scene", "edits"));

// std::get throws when the variant holds another type, so each check pins the stored number type
// as well as its value.
TEST(Crate, BinaryValuesKeepTheirKinds) {
  Layer l = readCrateLayer(readFixture("scene/scene.usdc"), "local:///scene.usdc");
  // Quaternions are stored x, y, z, w.
  EXPECT_EQ(std::get<std::vector<float>>(
                field(l, "/World.xformOp:orient", "default").get<Numbers>()->data),
            (std::vector<float>{0, 0.70710677f, 0, 0.70710677f}));
  EXPECT_EQ(
      std::get<std::vector<double>>(field(l, "/World/Tri.qd", "default").get<Numbers>()->data),
      (std::vector<double>{0.5, -0.5, 0.5, 0.5}));
  // This is 2^53 + 1, which a double cannot hold: a detour through one would give
  // 9007199254740992.
  EXPECT_EQ(
      std::get<std::vector<int64_t>>(field(l, "/World/Tri.big", "default").get<Numbers>()->data)[0],
      9007199254740993);
  // The step from 100000 to -7 is -100007, which does not fit in 16 bits, so these indices also
  // exercise a full-width delta.
  auto faceIndices = field(l, "/World/Tri.faceVertexIndices", "default").get<Numbers>();
  EXPECT_EQ(std::get<std::vector<int32_t>>(faceIndices->data)[9], 100000);
  EXPECT_EQ(std::get<std::vector<int32_t>>(faceIndices->data)[10], -7);
  auto samples = field(l, "/World/Tri.animated", "timeSamples").get<TimeSamples>();
  ASSERT_EQ(samples->samples.size(), 3u);
  // The blocked sample keeps its place among the three and is not dropped.
  EXPECT_TRUE(samples->samples[1].value.get<ValueBlock>());
  auto refs = field(l, "/World/Tri", "references").get<ReferenceListOp>();
  EXPECT_EQ(refs->prependedItems[0].assetPath, "./assets/tri.usda");
  EXPECT_EQ(refs->prependedItems[0].layerOffset.offset, 5);
  EXPECT_EQ(
      field(l, "/World/Switch", "variantSelection").get<VariantSelections>()->selections.at("look"),
      "blue");
  auto sub = field(l, "/", "subLayerOffsets").get<LayerOffsets>();
  EXPECT_EQ(sub->items[0], (LayerOffset{10, 2}));
}

TEST(Crate, WriterIsDeterministicAndMatchesTheCommittedFixture) {
  Layer text = readTextLayer(readFixture("scene/scene.usda"), "scene.usda");
  std::string written = tools::writeCrateLayer(text);
  // Byte for byte, so a change to the writer's output needs the fixture written anew along with
  // it.
  EXPECT_EQ(written, readFixture("scene/scene.usdc"));
  // 0.9.0: the scene holds a time code value.
  EXPECT_EQ(written.substr(0, 11), std::string("PXR-USDC\0\x09\0", 11));
  uint64_t toc;
  // Bytes 16 to 23 of the header hold the offset of the table of contents.
  std::memcpy(&toc, written.data() + 16, 8);
  EXPECT_LT(toc, written.size());
  EXPECT_EQ(dumpLayerJson(readCrateLayer(written, "w.usdc")), dumpLayerJson(text));
}

TEST(Crate, IntegerCodingMatchesHandCheckedBytes) {
  // Deltas 1, 1, 1, 298, -300: the common delta is 1 (code 0); 298 needs 16 bits (code 2); -300
  // too.
  std::string coded = tools::encodeInts<int32_t>({1, 2, 3, 301, 1});
  // Codes take two bits each, the first value in the lowest bits: 0, 0, 0, 2 make 2 << 6 = 0x80,
  // and the fifth starts a new byte with 0x02. Deltas equal to the common value take no further
  // bytes. The others follow with the low byte first: 298 is 0x012a and -300 is 0xfed4. The length
  // of 4 + 2 + 2 + 2 = 10 is spelled out because of the zero bytes.
  std::string expected(
      "\x01\x00\x00\x00"  // common value
      "\x80\x02"          // codes: 0,0,0,2 | 2
      "\x2a\x01"          // 298
      "\xd4\xfe",         // -300
      10);
  EXPECT_EQ(coded, expected);
}

// A compressed integer stream as sections and arrays hold it: its compressed size, then the data.
std::string compressedInts(std::string_view coded) {
  std::string packed = tools::fastCompress(coded);
  // Counts the compressed bytes, not the decoded ones, so a reader knows where the stream ends.
  uint64_t size = packed.size();
  return std::string(reinterpret_cast<const char*>(&size), 8) + packed;
}

// Deltas of every width the coding has, at lengths around and well past the four values one code
// byte holds; each read back as signed and as unsigned, whole and cut short.
template <class Int>
void checkIntegerCodingReadsBack() {
  using Unsigned = std::make_unsigned_t<Int>;
  // One step beyond what a narrower delta can hold: 100000 does not fit in 16 bits, and 1 << 40
  // not in 32.
  constexpr Int kWide = sizeof(Int) == 4 ? Int{100000} : Int{1} << 40;
  // These are deltas, repeated as often as needed, not the values themselves: {5, -3, 7} yields 5,
  // 2, 9, 14, 11, 18 and so on.
  const std::vector<std::pair<const char*, std::vector<Int>>> deltaCycles = {
      {"common only", {3}},
      {"one byte", {5, -3, 7}},
      {"two bytes", {300, -300, 3}},
      {"full width", {kWide, -kWide, 3}},
      {"mixed", {3, -100, kWide, 1000, 3, -kWide, 7}},
      {"wrapping", {std::numeric_limits<Int>::max(), std::numeric_limits<Int>::min(), 1}},
  };
  for (const auto& [name, cycle] : deltaCycles) {
    for (size_t count : {0, 1, 3, 4, 5, 8, 9, 15, 16, 17, 40, 41}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(count) + " values");
      std::vector<Int> values;
      // Unsigned, because the running sum is meant to wrap and signed overflow is undefined. The
      // "wrapping" cycle yields the maximum, then -1, then 0.
      Unsigned sum = 0;
      for (size_t i = 0; i < count; ++i)
        values.push_back(static_cast<Int>(sum += static_cast<Unsigned>(cycle[i % cycle.size()])));
      std::string coded = tools::encodeInts(values);
      std::string stream = compressedInts(coded);
      ByteReader signedReader(stream, "ints");
      EXPECT_EQ(crate::readCompressedInts<Int>(signedReader, count), values);
      ByteReader unsignedReader(stream, "ints");
      // The same bit patterns read as unsigned, so -1 becomes the largest value.
      std::vector<Unsigned> bits(values.begin(), values.end());
      EXPECT_EQ((crate::readCompressedInts<Int, Unsigned>(unsignedReader, count)), bits);
      // Starts where the common value and all codes are still whole, for five 32-bit values at 4 +
      // (5 * 2 + 7) / 8 = 6 bytes, so what is missing is always part of a delta. Cutting into the
      // codes is a different error. When all deltas are common nothing follows the codes, and the
      // loop does not run.
      for (size_t cut = sizeof(Int) + (count * 2 + 7) / 8; cut < coded.size(); ++cut) {
        // Cut before compressing, so the stream around it stays well formed and the error has to
        // come from the integer coding.
        std::string shorter = compressedInts(coded.substr(0, cut));
        ByteReader r(shorter, "ints");
        try {
          crate::readCompressedInts<Int>(r, count);
          ADD_FAILURE() << "a coding cut at " << cut << " bytes was read";
        } catch (const ReadError& e) {
          EXPECT_NE(std::string(e.what()).find("integer coding is shorter than its codes"),
                    std::string::npos)
              << e.what();
        }
      }
    }
  }
}

TEST(Crate, IntegerCodingReadsBackEveryWidthAndFailsWhenCut) {
  checkIntegerCodingReadsBack<int32_t>();
  checkIntegerCodingReadsBack<int64_t>();
}

// A whole binary layer assembled by hand: LZ4 blocks of literals only, integers coded in full.
class HandMadeCrate {
 public:
  std::string bytes;
  // Reserves the header, which finish() fills in, so that the size of bytes is at any moment the
  // file offset of what is put next.
  HandMadeCrate() { bytes.assign(crate::kHeaderSize, '\0'); }
  // Appends the raw bytes of v. Callers name T where the width matters, as a bare literal would go
  // in as an int.
  template <class T>
  void put(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // Wraps data as one LZ4 block that copies nothing from earlier output. The high four bits of the
  // second byte hold the length up to 15; at 15, further bytes are added to it until one is below
  // 255. For 51 bytes that is 0xf0, then 36. The closing byte is needed even when it is 0, as for
  // a length of exactly 15.
  static std::string literals(const std::string& data) {
    std::string block(1, '\0');  // no chunks
    size_t n = data.size();
    block += static_cast<char>(std::min<size_t>(n, 15) << 4);
    if (n >= 15) {
      size_t rest = n - 15;
      while (rest >= 255) block += '\xff', rest -= 255;
      block += static_cast<char>(rest);
    }
    return block + data;
  }
  // Sets all codes to 3, a full 4-byte delta, so no common value has to be found. {1, 3, 4, 6}
  // becomes the deltas 1, 2, 1, 2 in 4 + 1 + 16 = 21 bytes before wrapping. Spare code bits in the
  // last byte are set too and belong to no value.
  void ints(const std::vector<int32_t>& values) {
    std::string coded(4, '\0');  // common value 0, unused
    coded.append((values.size() * 2 + 7) / 8, '\xff');
    int32_t prev = 0;
    for (int32_t v : values) {
      int32_t d = v - prev;
      prev = v;
      coded.append(reinterpret_cast<const char*>(&d), 4);
    }
    std::string packed = literals(coded);
    put<uint64_t>(packed.size());
    bytes += packed;
  }
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> sections;
  // Calls to begin() and end() go in pairs and cannot nest, since there is one start_. Bytes put
  // outside a pair belong to no section and are reached only through offsets.
  void begin() { start_ = bytes.size(); }
  void end(const char* name) { sections.emplace_back(name, start_, bytes.size() - start_); }
  // Must come last: it appends the table of contents behind all sections and then completes the
  // header.
  void finish() {
    // Taken before anything is appended, as the header has to point at the entry count.
    uint64_t toc = bytes.size();
    put<uint64_t>(sections.size());
    for (auto& [name, start, size] : sections) {
      std::string n = name;
      // Names fill a fixed 16 bytes, which with start and size makes 32 bytes an entry.
      n.resize(16, '\0');
      bytes += n;
      put(start);
      put(size);
    }
    std::memcpy(bytes.data(), "PXR-USDC", 8);
    // Byte 9 is the middle number of the version, making this 0.8.0.
    bytes[9] = 8;
    std::memcpy(bytes.data() + 16, &toc, 8);
  }

 private:
  size_t start_ = 0;
};

TEST(Crate, ReadsAHandAssembledLayer) {
  HandMadeCrate c;
  // Value data: primChildren of the root is a token vector holding token 2 ("A").
  uint64_t children = c.bytes.size();
  c.put<uint64_t>(1);
  c.put<uint32_t>(2);
  // A dictionary whose one value's descriptor follows its key directly (no offset before it).
  uint64_t dictionary = c.bytes.size();
  c.put<uint64_t>(1);
  c.put<uint32_t>(0);  // string 0: "upAxis"
  // The flags say that the value sits in the descriptor itself and is not an array, so 5 is a
  // token index, "Z". Without the first flag the last argument is an offset into the file.
  c.put<uint64_t>(crate::ValueRep::make(crate::Type::Token, true, false, 5).bits);
  // Tokens are numbered by their place: the leading zero byte takes index 0, then come 1
  // primChildren, 2 A, 3 specifier, 4 upAxis, 5 Z and 6 customLayerData. The sections below refer
  // to them by these numbers.
  std::string tokens("\0primChildren\0A\0specifier\0upAxis\0Z\0customLayerData\0", 51);
  c.begin();
  // Three sizes come before the block: the number of tokens, their plain size and their compressed
  // size.
  c.put<uint64_t>(7);
  c.put<uint64_t>(tokens.size());
  std::string packed = HandMadeCrate::literals(tokens);
  c.put<uint64_t>(packed.size());
  c.bytes += packed;
  c.end("TOKENS");
  c.begin();
  c.put<uint64_t>(1);
  // String 0 is token 4, "upAxis", the key the dictionary above uses.
  c.put<uint32_t>(4);
  c.end("STRINGS");
  c.begin();
  c.put<uint64_t>(4);
  // Token indexes of the four field names. The descriptors that follow pair with them by position.
  c.ints({1, 3, 4, 6});
  std::string reps;
  auto rep = [&](crate::ValueRep r) { reps.append(reinterpret_cast<const char*>(&r.bits), 8); };
  rep(crate::ValueRep::make(crate::Type::TokenVector, false, false, children));
  rep(crate::ValueRep::make(crate::Type::Specifier, true, false, 0));  // def
  rep(crate::ValueRep::make(crate::Type::Token, true, false, 5));      // "Z"
  rep(crate::ValueRep::make(crate::Type::Dictionary, false, false, dictionary));
  std::string packedReps = HandMadeCrate::literals(reps);
  c.put<uint64_t>(packedReps.size());
  c.bytes += packedReps;
  c.end("FIELDS");
  c.begin();
  c.put<uint64_t>(6);
  // Runs of field indexes, each closed by -1. The root's set starts at index 0 with fields 0, 2
  // and 3, and that of "A" at index 4 with field 1.
  c.ints({0, 2, 3, -1, 1, -1});
  c.end("FIELDSETS");
  c.begin();
  c.put<uint64_t>(2);
  c.put<uint64_t>(2);
  c.ints({0, 1});    // path indexes
  c.ints({0, 2});    // the root, then "A"
  c.ints({-1, -2});  // the root has a child and no sibling; "A" neither
  c.end("PATHS");
  c.begin();
  c.put<uint64_t>(2);
  // The three lists run in parallel: path index, start of the field set and kind of spec. The 7
  // goes with the root and the 6 with the prim "A".
  c.ints({0, 1});
  c.ints({0, 4});
  c.ints({7, 6});
  c.end("SPECS");
  c.finish();

  Layer l = readCrateLayer(c.bytes, "hand.usdc");
  // The dump lists fields by name, not in the stored order of primChildren, upAxis,
  // customLayerData.
  EXPECT_EQ(
      dumpLayerJson(l),
      R"({"/":{"type":"pseudoRoot","fields":{"customLayerData":{"dictionary":{"upAxis":{"token":"Z"}}},)"
      R"("primChildren":{"token[]":["A"]},"upAxis":{"token":"Z"}}},)"
      R"("/A":{"type":"prim","fields":{"specifier":{"specifier":"def"}}}})");
}

// Where each structural section of a binary layer lies.
std::map<std::string, std::pair<uint64_t, uint64_t>> sectionsOf(const std::string& b) {
  // Follows the header's offset to the table of contents and reads its 32-byte entries without any
  // checks, so the layer must still be intact where it looks. memcpy is used because the offsets
  // need not be aligned.
  uint64_t toc, count;
  std::memcpy(&toc, b.data() + 16, 8);
  std::memcpy(&count, b.data() + toc, 8);
  std::map<std::string, std::pair<uint64_t, uint64_t>> out;
  for (uint64_t i = 0; i < count; ++i) {
    const char* e = b.data() + toc + 8 + i * 32;
    uint64_t start, size;
    std::memcpy(&start, e + 16, 8);
    std::memcpy(&size, e + 24, 8);
    // A name that fills all 16 bytes has no closing zero, hence strnlen.
    out[std::string(e, strnlen(e, 16))] = {start, size};
  }
  return out;
}

// Overwrites in place and never grows b, so the whole of T must fit at the given offset.
template <class T>
void poke(std::string& b, uint64_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// One way to spoil a good layer, and what the reader has to say about it.
struct BadCrate {
  const char* name;
  std::function<void(std::string&)> damage;
  std::string error;  // a part of the message
};

// Found by GoogleTest through overload lookup, so a failure shows the case's name and not the raw
// bytes of the struct.
void PrintTo(const BadCrate& b, std::ostream* os) { *os << b.name; }

class CrateErrors : public testing::TestWithParam<BadCrate> {};

TEST_P(CrateErrors, FailWithoutReadingPastTheBytes) {
  std::string b = readFixture("scene/scene.usdc");
  GetParam().damage(b);
  try {
    // Only a ReadError is caught below; another exception would fail the test.
    readCrateLayer(b, "bad.usdc");
    FAIL() << "read without error";
  } catch (const ReadError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
  }
}

// Gives the section's offset and size, and throws when there is no such section.
auto sec(std::string& b, const char* name) { return sectionsOf(b).at(name); }

// Each case spoils one thing, so a message can be tied to its check. Offsets within TOKENS follow
// the layout built by hand above: the count at 0, the plain size at 8, the compressed size at 16
// and the data from 24. Counts are raised far beyond what the file could hold, so a reader that
// reserved memory on trust would fail in another way.
INSTANTIATE_TEST_SUITE_P(
    Table, CrateErrors,
    testing::Values(
        BadCrate{"NotCrate", [](std::string& b) { b[0] = 'X'; }, "missing PXR-USDC header"},
        BadCrate{"TooNew", [](std::string& b) { b[9] = 12; },
                 "has version 0.12.0, which is not read"},
        BadCrate{"TooOld", [](std::string& b) { b[9] = 3; }, "has version 0.3.0"},
        BadCrate{"TocPastEnd", [](std::string& b) { poke<uint64_t>(b, 16, b.size() + 8); },
                 "is past the end"},
        BadCrate{"SectionPastEnd",
                 [](std::string& b) {
                   uint64_t toc;
                   std::memcpy(&toc, b.data() + 16, 8);
                   // Skips the entry count and the 16-byte name to reach the start of the first
                   // entry. Its size is left as it was, so the section now runs over the end.
                   poke<uint64_t>(b, toc + 8 + 16, b.size() - 4);
                 },
                 "lies past the end"},
        BadCrate{
            "LyingTokenCount",
            [](std::string& b) { poke<uint64_t>(b, sec(b, "TOKENS").first, uint64_t{1} << 40); },
            "more tokens than bytes"},
        BadCrate{"LyingTokenSize",
                 [](std::string& b) {
                   poke<uint64_t>(b, sec(b, "TOKENS").first + 8, uint64_t{1} << 40);
                 },
                 "tokens claim more bytes than their data can hold"},
        BadCrate{"LyingCompressedSize",
                 [](std::string& b) {
                   poke<uint64_t>(b, sec(b, "TOKENS").first + 16, uint64_t{1} << 40);
                 },
                 "tokens run past their section"},
        BadCrate{"CorruptLz4",
                 [](std::string& b) {
                   uint64_t at = sec(b, "TOKENS").first + 24;
                   // Begins at 1 to spare the leading chunk byte, so it is the block behind it
                   // that is broken.
                   for (int i = 1; i < 12; ++i) b[at + i] = '\xff';
                 },
                 "compressed data is corrupt"},
        BadCrate{
            "LyingStringCount",
            [](std::string& b) { poke<uint64_t>(b, sec(b, "STRINGS").first, uint64_t{1} << 60); },
            "more strings than the section holds"},
        BadCrate{
            "LyingFieldCount",
            [](std::string& b) { poke<uint64_t>(b, sec(b, "FIELDS").first, uint64_t{1} << 40); },
            "resource limit exceeded: more than"},
        BadCrate{"LyingFieldIntsSize",
                 [](std::string& b) {
                   poke<uint64_t>(b, sec(b, "FIELDS").first + 8, uint64_t{1} << 40);
                 },
                 "compressed integers run past the end"},
        BadCrate{
            "LyingPathCount",
            [](std::string& b) { poke<uint64_t>(b, sec(b, "PATHS").first, uint64_t{1} << 50); },
            "path table is larger than its tree"},
        BadCrate{"LyingSpecCount",
                 [](std::string& b) { poke<uint64_t>(b, sec(b, "SPECS").first, uint64_t{100000}); },
                 "integer coding is shorter than its count"}),
    [](const auto& info) { return info.param.name; });

TEST(Crate, EveryTruncationFailsCleanly) {
  std::string b = readFixture("scene/scene.usdc");
  // Goes through each length from empty to one byte short of the whole file.
  for (size_t n = 0; n < b.size(); ++n) {
    try {
      readCrateLayer(b.substr(0, n), "cut.usdc");
      ADD_FAILURE() << "a file cut at " << n << " bytes was read";
    } catch (const ReadError&) {
    }
  }
}

// The reader's error for the layer in binary form, or "" when it reads, on a small stack.
std::string limitError(const Layer& layer) {
  std::string bytes = tools::writeCrateLayer(layer);
  std::string error;
  // The layer is written beforehand on the ordinary stack, so only reading is put to the test.
  // With 64 KiB and 1024 levels allowed, a reader that recursed would have just 64 bytes a level.
  // The error is caught inside the lambda and leaves it as plain text.
  test::onSmallStack(64 * 1024, [&] {
    try {
      readCrateLayer(bytes, "deep.usdc");
    } catch (const ReadError& e) {
      error = e.what();
    }
  });
  return error;
}

TEST(Crate, GuardsTheStackAgainstDeepPaths) {
  EXPECT_EQ(limitError(tools::shapes::deepPathLayer(1100)),
            "resource limit exceeded: paths in deep.usdc nest more than 1024 levels deep");
  // The smallest depth that is refused; together with the check at the limit itself it pins the
  // boundary exactly.
  EXPECT_EQ(limitError(tools::shapes::deepPathLayer(limits::kPathDepth + 1)),
            "resource limit exceeded: paths in deep.usdc nest more than 1024 levels deep");
  // As deep as the text form may nest its prims.
  EXPECT_EQ(limitError(tools::shapes::deepPathLayer(limits::kPathDepth)), "");
}

TEST(Crate, ReadsDictionariesNestedUpToTheLimitAndRefusesOneMore) {
  EXPECT_EQ(limitError(tools::shapes::nestedDictionaryLayer(limits::kValueNesting)), "");
  EXPECT_EQ(limitError(tools::shapes::nestedDictionaryLayer(limits::kValueNesting + 1)),
            "resource limit exceeded: values in deep.usdc nest more than 1024 levels deep");
  // Read once more because limitError() gives back only the message. That the layer reads is not
  // enough: the levels are counted to show that none was lost.
  Layer deep = readCrateLayer(
      tools::writeCrateLayer(tools::shapes::nestedDictionaryLayer(limits::kValueNesting)),
      "d.usdc");
  const Value* v = deep.spec(Path::root())->field("customLayerData");
  size_t depth = 0;
  // Steps into "d" where there is one and otherwise into "x". The innermost dictionary is counted
  // before its "x", which is no dictionary, or a missing value ends the loop.
  for (; v && v->get<Dictionary>(); ++depth) {
    const Dictionary& d = *v->get<Dictionary>();
    v = d.find(d.find("d") ? "d" : "x");
  }
  EXPECT_EQ(depth, limits::kValueNesting);
}

// Inside dictionaries only what text can hold there is kept: no kinds that hold further values.
TEST(Crate, KeepsNoTimeSamplesOrReferencesInsideDictionaries) {
  Layer layer;
  ReferenceListOp refs;
  refs.prependedItems.push_back(Reference{"a.usda", Path(), {}, {}});
  TimeSamples samples{{TimeSample{1, doubleValue(2)}}};
  layer.specAt(Path::root(), SpecType::PseudoRoot)
      .set("customLayerData", Dictionary{{DictEntry{"refs", refs}, DictEntry{"samples", samples},
                                          DictEntry{"x", doubleValue(1)}}});
  Layer read = readCrateLayer(tools::writeCrateLayer(layer), "n.usdc");
  const auto& entries =
      read.spec(Path::root())->field("customLayerData")->get<Dictionary>()->entries;
  // Stops the test here on a wrong count, since the next line indexes the list.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "x");
}

// Specs met in path order, out of it and again: each is made once, keeps the kind it was made
// with, and the layer holds them in path order.
TEST(Crate, LayerMakesEachSpecOnceInWhateverOrderItIsMet) {
  // created is what specAt() has to report for this step.
  struct Step {
    const char* path;
    SpecType type;
    bool created;
  };
  // "/A" comes after "/B.x" and so has to be placed in front of specs already held, as does
  // "/A/Child" after "/C". The repeated "/B" and "/" ask for another kind and must change nothing.
  const Step steps[] = {
      {"/", SpecType::PseudoRoot, true},   {"/B", SpecType::Prim, true},
      {"/B.x", SpecType::Attribute, true}, {"/A", SpecType::Prim, true},
      {"/B", SpecType::Attribute, false},  {"/C", SpecType::Prim, true},
      {"/C", SpecType::Prim, false},       {"/A/Child", SpecType::Prim, true},
      {"/", SpecType::Prim, false},
  };
  Layer layer;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    // Starts as the opposite of the expected answer, so a call that left the flag untouched would
    // fail.
    bool created = !step.created;
    layer.specAt(*Path::parse(step.path), step.type, created);
    EXPECT_EQ(created, step.created);
  }
  std::vector<std::pair<std::string, SpecType>> held;
  for (const auto& [path, spec] : layer.specs) held.emplace_back(path.text(), spec.type);
  EXPECT_EQ(held, (std::vector<std::pair<std::string, SpecType>>{{"/", SpecType::PseudoRoot},
                                                                 {"/A", SpecType::Prim},
                                                                 {"/A/Child", SpecType::Prim},
                                                                 {"/B", SpecType::Prim},
                                                                 {"/B.x", SpecType::Attribute},
                                                                 {"/C", SpecType::Prim}}));
}

// Sizes at which reading in time that grows with the square of the input would take seconds.

TEST(Crate, ReadsASpecWithVeryManyFields) {
  Layer layer = readTextLayer(tools::shapes::manyMetadata(kMany), "m.usda");
  Layer read = readCrateLayer(tools::writeCrateLayer(layer), "m.usdc");
  // The prim has one field besides the many that were asked for.
  EXPECT_EQ(read.spec(*Path::parse("/Noted"))->fields().size(), kMany + 1);
  EXPECT_EQ(dumpLayerJson(read), dumpLayerJson(layer));
}

TEST(Crate, SortsAVeryLargeDictionaryStoredInDescendingOrder) {
  Dictionary descending;
  // The test comes before the decrement, so the body sees kMany - 1 down to 0 and the unsigned
  // index does not wrap inside it. The keys are compared as text, where "k10" comes before "k9".
  for (size_t i = kMany; i-- > 0;)
    descending.entries.push_back(DictEntry{"k" + std::to_string(i), doubleValue(1)});
  Layer layer;
  layer.specAt(Path::root(), SpecType::PseudoRoot).set("customLayerData", descending);
  Layer read = readCrateLayer(tools::writeCrateLayer(layer), "d.usdc");
  const auto& entries =
      read.spec(Path::root())->field("customLayerData")->get<Dictionary>()->entries;
  ASSERT_EQ(entries.size(), kMany);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(Crate, InactiveIdsReadAlikeFromTextAndBinary) {
  // One list is explicit and one a prepend, and the large id again exceeds what a double can hold.
  std::string text = R"(#usda 1.0
def PointInstancer "A" (inactiveIds = [12, 9007199254740993]) {}
def PointInstancer "B" (prepend inactiveIds = [1, 2]) {}
)";
  Layer fromText = readTextLayer(text, "i.usda");
  std::string dump = dumpLayerJson(fromText);
  // Pins the text reader's result first; otherwise both readers could be wrong in the same way and
  // still agree.
  EXPECT_NE(
      dump.find(
          R"("inactiveIds":{"intListOp":{"explicit":true,"explicitItems":[12,9007199254740993]}})"),
      std::string::npos)
      << dump;
  EXPECT_EQ(dumpLayerJson(readCrateLayer(tools::writeCrateLayer(fromText), "i.usdc")), dump);
}

}  // namespace
}  // namespace usd
