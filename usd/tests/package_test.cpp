/*
 * Checks the USDZ package reader from both sides: good archives must open and give back their
 * entries' bytes, and damaged ones must throw ReadError with a known text. The damage table mostly
 * starts from one good archive in memory and overwrites single fields at fixed ZIP offsets,
 * counted from the end record or from the central directory it points to. A flag in each row tells
 * whether the error is due on opening or only when an entry is read.
 */
#include "formats/usdz/package.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "io/errors.hpp"
#include "test_support.hpp"
#include "zip_writer.hpp"

namespace usd {
namespace {

using tools::writeZip;
using tools::ZipEntry;

// The location is fixed because the expected texts of damaged archives repeat it.
Package openZip(const std::string& bytes) {
  return Package::open(Bytes::copyOf(bytes), "local:///p.usdz");
}

TEST(Package, ReadsStoredEntriesInPlace) {
  std::string bytes = test::readFixture("scene/scene.usdz");
  Package p = openZip(bytes);
  ASSERT_EQ(p.entries().size(), 6u);
  EXPECT_EQ(p.rootLayer()->name, "scene.usdc");
  const PackageEntry* png = p.find("./textures/albedo.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(p.read(*png).view(), test::readFixture("nested/wood.png"));
  // USDZ wants file data to start at a multiple of 64 bytes, so that it can be used in place.
  EXPECT_EQ(png->dataOffset % 64, 0u);
  EXPECT_FALSE(p.find("missing.usda"));
}

TEST(Package, ReadsZip64Records) {
  // The flag forces zip64 records onto a tiny archive, so they are covered without gigabytes of
  // data.
  Package p = openZip(writeZip({{"a.usda", "#usda 1.0\n"}, {"b.txt", "bee"}}, {.zip64 = true}));
  ASSERT_EQ(p.entries().size(), 2u);
  EXPECT_EQ(p.read(*p.find("b.txt")).view(), "bee");
}

struct BadPackage {
  const char* name;
  // A function, so that the archive is built inside the test's try block and not while the table
  // is set up.
  std::function<std::string()> bytes;
  std::string error;
  bool onRead = false;  // the archive opens; reading the first entry fails
};

void PrintTo(const BadPackage& b, std::ostream* os) { *os << b.name; }

class PackageErrors : public testing::TestWithParam<BadPackage> {};

TEST_P(PackageErrors, AreReportedWithTheirTexts) {
  try {
    Package p = openZip(GetParam().bytes());
    // Getting here means that opening did not throw, which is right only for rows with onRead set.
    ASSERT_TRUE(GetParam().onRead) << "opened a damaged archive";
    p.read(p.entries().front());
    FAIL() << "read a refused entry";
  } catch (const ReadError& e) {
    // rfind from position 0 can match only at the start, so this is a prefix test and a row may
    // leave out the end of a message.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().error, 0), 0u) << e.what();
  }
}

// Works on a copy, so the shared kPlain stays intact. The value is written in host byte order,
// which matches ZIP's little-endian fields on a little-endian machine; at + 4 must not pass the
// end.
std::string patched(std::string b, size_t at, uint32_t value) {
  std::memcpy(b.data() + at, &value, 4);
  return b;
}

// Offset of the end-of-central-directory record (no comment).
size_t endRecord(const std::string& b) { return b.size() - 22; }

const std::string kPlain = writeZip({{"scene.usda", "#usda 1.0\n"}, {"tex.png", "png"}});

INSTANTIATE_TEST_SUITE_P(
    Table, PackageErrors,
    testing::Values(
        BadPackage{"Encrypted",
                   [] {
                     return writeZip({{"scene.usda", "x", 0, 1}});
                   },
                   "USDZ entry scene.usda is encrypted; only plain entries are read", true},
        BadPackage{"Deflated",
                   [] {
                     return writeZip({{"scene.usda", "x", 8}});
                   },
                   "USDZ entry scene.usda is deflate compressed; only stored entries are read",
                   true},
        BadPackage{"OtherMethod",
                   [] {
                     return writeZip({{"scene.usda", "x", 93}});
                   },
                   "USDZ entry scene.usda is zstd compressed; only stored entries are read", true},
        BadPackage{"NotAZip", [] { return std::string("#usda 1.0\n") + std::string(40, ' '); },
                   "USDZ package local:///p.usdz is damaged: no end of central directory record"},
        BadPackage{"TooShort", [] { return std::string("PK"); },
                   "USDZ package local:///p.usdz is damaged: too short"},
        BadPackage{"DirectoryPastEnd",
                   [] { return patched(kPlain, endRecord(kPlain) + 16, 1u << 30); },
                   "USDZ package local:///p.usdz is damaged: central directory lies past the end"},
        BadPackage{
            "LyingEntryCount",
            [] {
              std::string b = kPlain;
              // Low byte of the total entry count: 2 becomes 50, while the directory still holds
              // two headers.
              b[endRecord(b) + 10] = 50;
              return b;
            },
            "USDZ package local:///p.usdz is damaged: central directory holds fewer entries"},
        BadPackage{"LocalHeaderPastEnd",
                   [] {
                     // The end record keeps the directory's start at offset 16. The first header
                     // there is scene.usda's, and its local header position is 42 bytes in.
                     uint32_t dir;
                     std::memcpy(&dir, kPlain.data() + endRecord(kPlain) + 16, 4);
                     return patched(kPlain, dir + 42, 1u << 20);
                   },
                   "USDZ package local:///p.usdz is damaged: offset"},
        BadPackage{"LyingEntrySize",
                   [] {
                     uint32_t dir;
                     std::memcpy(&dir, kPlain.data() + endRecord(kPlain) + 16, 4);
                     // Both sizes, at 20 and 24, grow to the same 1 MiB; changing one alone would
                     // trip the check for different sizes instead.
                     std::string b = patched(kPlain, dir + 20, 1u << 20);
                     return patched(b, dir + 24, 1u << 20);
                   },
                   "USDZ package local:///p.usdz is damaged: entry scene.usda runs past the end"},
        BadPackage{
            "DifferentSizes",
            [] {
              uint32_t dir;
              std::memcpy(&dir, kPlain.data() + endRecord(kPlain) + 16, 4);
              // Only the uncompressed size changes, from 10 to 3; a stored entry needs both equal.
              return patched(kPlain, dir + 24, 3);
            },
            "USDZ package local:///p.usdz is damaged: stored entry scene.usda has different"},
        BadPackage{"Zip64WithoutLocator",
                   [] {
                     std::string b = kPlain;
                     // A count of 0xFFFF says that the real one is in the zip64 records, which
                     // this archive lacks.
                     b[endRecord(b) + 10] = '\xff';
                     b[endRecord(b) + 11] = '\xff';
                     return b;
                   },
                   "USDZ package local:///p.usdz is damaged: zip64 end record locator is missing"}),
    [](const auto& info) { return info.param.name; });

TEST(Package, EveryTruncationFailsCleanly) {
  std::string b = test::readFixture("scene/scene.usdz");
  // n stops one short of the full size, so even losing just the last byte must be refused.
  for (size_t n = 0; n < b.size(); ++n) EXPECT_THROW(openZip(b.substr(0, n)), ReadError) << n;
}

}  // namespace
}  // namespace usd
