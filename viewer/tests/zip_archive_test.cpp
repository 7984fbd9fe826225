/*
 * Tests the zip reader on archives made in memory, both intact and damaged. Some faults must show
 * when the archive is opened and others only when an entry is read, and zipError separates the two
 * through its optional entry name.
 */
#include "formats/zip_archive.hpp"

#include "test_support.hpp"

namespace viewer::testkit {
namespace {

// Without an entry only the opening is tested. A named entry must exist, since the result of find
// is dereferenced.
std::string zipError(const Bytes& bytes, const char* entry = nullptr) {
  try {
    ZipArchive archive(bytes);
    if (entry) archive.read(*archive.find(entry));
    return "";
  } catch (const ModelError& error) {
    return error.what();
  }
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByNameInAnyCase) {
  Bytes text = bytesOf(std::string(5000, 'z') + "end");
  Bytes bytes = zip({{"a/Stored.txt", bytesOf("plain"), false}, {"b.txt", text, true}});
  ZipArchive archive(bytes);
  ASSERT_EQ(archive.entries().size(), 2u);
  EXPECT_EQ(archive.read(*archive.find("A/stored.TXT")), bytesOf("plain"));
  EXPECT_EQ(archive.read(*archive.find("b.txt")), text);
  EXPECT_EQ(archive.find("c.txt"), nullptr);
}

TEST(ZipArchive, RefusesUnsafeOrDamagedArchives) {
  Bytes payload = bytesOf(std::string(4096, 'x'));
  Bytes good = zip({{"a.txt", payload}});
  Bytes badChecksum = zip({{"a.txt", bytesOf("abcd"), false}});
  // The local header takes 30 bytes and "a.txt" 5, so this flips a bit in the first content byte
  // and leaves the recorded checksum as it was.
  badChecksum[30 + 5] ^= 1;  // the stored data, after the local header and name
  EXPECT_EQ(zipError(good, "a.txt"), "");
  EXPECT_EQ(zipError(zip({{"secret.txt", payload, true, true}})),
            "the zip archive has an encrypted entry: secret.txt");
  // Each entry declares 300 MiB, which is under the limit; only the sum of 600 MiB exceeds it.
  EXPECT_EQ(zipError(zip(
                {{"a", payload, true, false, 300 << 20}, {"b", payload, true, false, 300 << 20}})),
            "the zip archive declares more than 512 MiB of content");
  // A stream longer than its declared size is not inflated past it.
  EXPECT_EQ(zipError(zip({{"a.txt", payload, true, false, 100}}), "a.txt"),
            "a damaged zip archive: a.txt does not inflate to its declared size");
  EXPECT_EQ(zipError(zip({{"a.txt", payload, true, false, 5000}}), "a.txt"),
            "a damaged zip archive: a.txt does not inflate to its declared size");
  EXPECT_EQ(zipError(badChecksum, "a.txt"), "a damaged zip archive: a.txt fails its checksum");
  EXPECT_EQ(zipError(bytesOf("PK not really")),
            "a damaged zip archive: no end of central directory");
  // The end record survives, but the directory offset in it is now 40 bytes too far.
  Bytes truncated(good.begin() + 40, good.end());
  EXPECT_NE(zipError(truncated), "");
}

}  // namespace
}  // namespace viewer::testkit
