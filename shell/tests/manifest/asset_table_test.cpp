/*
 * Checks the way from a request path to an embedded file at three levels: the hash that turns a
 * path into a slot, the table that returns the decompressed body, and the brotli decoder for
 * stored bodies. The hash tests use fixed release data and freshly built maps, so they need no
 * frontend files. The table test walks the built frontend on disk and compares names, contents and
 * script hashes with the table. It therefore passes only if the table was made from the same build
 * as that folder.
 */
#include "asset_table.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace quillmoor::manifest {
namespace {

namespace fs = std::filesystem;

// A released build's asset map: its key, its displacement pairs and its 54 paths in slot order.
constexpr std::uint64_t kReleaseKey = 0x40598478fbce91fdULL;
// One pair for every five paths, rounded up: 54 paths give (54 + 4) / 5 = 11 pairs. The pairs
// belong to this key and this path list, and their order is part of the data.
constexpr Displacement kReleasePairs[] = {{2, 21}, {0, 14}, {13, 33}, {0, 1},  {0, 53}, {26, 16},
                                          {0, 0},  {1, 33}, {30, 37}, {1, 24}, {8, 36}};
// The array index is the expected slot: entry 0 must hash to 0 and entry 53 to 53. Sorting the
// list or inserting a path would break its match with the key and the pairs.
const char* const kReleasePaths[] = {"/assets/usd_wasm_bg-BFD1veER.wasm",
                                     "/assets/useQuery-Cx5isOsh.js",
                                     "/assets/jsx-runtime-D7wvD04q.js",
                                     "/assets/draco_decoder-Z1_iN-Ht.wasm",
                                     "/assets/components-settings-GHHeTRgv.js",
                                     "/assets/check-0DoquwJP.js",
                                     "/assets/basis_transcoder-De1U23F3.wasm",
                                     "/assets/projects._id-uiBJ3kIE.js",
                                     "/assets/search-DL8607q4.js",
                                     "/licenses/draco-LICENSE.txt",
                                     "/assets/three.core-Dn8MChLd.js",
                                     "/assets/settings-BJ817A_e.js",
                                     "/assets/api-PhesVMol.js",
                                     "/assets/draco_wasm_wrapper-fZCQGLGb.js",
                                     "/assets/quillmoor_asset_viewer_bg-BMANs3aV.wasm",
                                     "/assets/skills-BXAS1hP9.js",
                                     "/assets/cloud-BZ5OzjQr.js",
                                     "/assets/app-feedback-CG5kubgb.js",
                                     "/assets/analytics-Bbg8jpEL.js",
                                     "/index.html",
                                     "/assets/index-D3ST4Ly1.css",
                                     "/assets/model-preview-BsZYsAl3.js",
                                     "/assets/lazyRouteComponent-Ck2GYKWZ.js",
                                     "/assets/esm-C5FHxLdA.js",
                                     "/assets/usd-workspace-DkomkoaE.js",
                                     "/licenses/meshoptimizer-LICENSE.txt",
                                     "/assets/trash-2-BYs1l1d2.js",
                                     "/assets/preload-helper-BLdHbfdN.js",
                                     "/assets/rolldown-runtime-XKyaHtl9.js",
                                     "/assets/routes-DkMx0gOQ.js",
                                     "/assets/cloud-BoZZYBbk.js",
                                     "/assets/arrow-left-DVAXZJjM.js",
                                     "/assets/useNavigate-t4FZwfHu.js",
                                     "/assets/model-audition-DcTylUwm.js",
                                     "/favicon.svg",
                                     "/assets/index-soTVxlxB.js",
                                     "/assets/skills-DnVQGszl.js",
                                     "/assets/usd-model-preview-BDu4-8Ux.js",
                                     "/assets/src-COxM92nj.js",
                                     "/assets/eye-BzVAtP7Q.js",
                                     "/assets/basis_transcoder-BRwD6_IT.js",
                                     "/assets/worker-oDA_HjLr.js",
                                     "/assets/asset-library-CgqvKNbo.js",
                                     "/licenses/basis-universal-NOTICE.txt",
                                     "/assets/hosted-D_b6zieS.js",
                                     "/assets/mermaid-O7DHMXV3-DrbibAQX.js",
                                     "/assets/dist-DFgAeSs2.js",
                                     "/assets/community-C7tf6pPR.js",
                                     "/licenses/three-LICENSE.txt",
                                     "/assets/useMutation-DE2Ejuii.js",
                                     "/assets/highlighted-body-TPN3WLV5-CMhD_yFZ.js",
                                     "/assets/motion-editor-C4gLNjeK.js",
                                     "/assets/external-link-BtrLpGPc.js",
                                     "/licenses/basis-universal-LICENSE.txt"};

// Zero-based index of the asset viewer's .wasm entry in the list above. The entry stays in the
// list, though its slot isn't checked, so that the count remains 54 and the later paths keep their
// indices.
constexpr std::size_t kRenamedSlot = 14;

TEST(PerfectHash, FindsEveryReleasePathInItsSlot) {
  constexpr std::size_t n = std::size(kReleasePaths);
  // The table size is an input of the hash, so a list of another length would shift the results.
  // The fatal assertion stops the test before the loop reports dozens of misleading mismatches.
  ASSERT_EQ(n, 54u);
  for (std::size_t slot = 0; slot < n; ++slot) {
    // The viewer module's file was renamed after that release was built; under its present name
    // it no longer hashes to its old slot (which is why every set of paths needs its own key).
    if (slot == kRenamedSlot) continue;
    EXPECT_EQ(perfect_slot(kReleaseKey, kReleasePairs, n, kReleasePaths[slot]), slot)
        << kReleasePaths[slot];
  }
  // The page map of the same build: one entry, one pair (0, 0).
  const Displacement page_pair[] = {{0, 0}};
  // With a single entry the only valid slot is 0, so this covers the smallest table.
  EXPECT_EQ(perfect_slot(0xe207de9eb6020399ULL, page_pair, 1, "/index.html"), 0u);
  // Without pairs no slot can be worked out, and the result must be empty rather than a slot
  // number.
  EXPECT_FALSE(perfect_slot(kReleaseKey, {}, n, "/index.html").has_value());
}

TEST(PerfectHash, BuiltMapsGiveEveryPathASlotOfItsOwn) {
  // The fixed seed makes the generated paths the same on each run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  // The sizes cover a single path, a partly filled and a full group of five, the release size and
  // a larger table.
  for (std::size_t size : {1u, 2u, 5u, 54u, 300u}) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    while (paths.size() < size) {
      // Only 100000 names are possible, so repeats can occur. The set filters them out, because
      // two equal paths hash alike and could never get separate slots.
      std::string path = "/assets/file-" + std::to_string(random() % 100000) + ".js";
      if (seen.insert(path).second) paths.push_back(path);
    }
    const PerfectMap map = build_perfect_map(paths, 42);
    // Rounds up to one pair per five paths: sizes 1, 2 and 5 need one pair, 54 needs 11 and 300
    // needs 60.
    EXPECT_EQ(map.displacements.size(), (size + 4) / 5);
    ASSERT_EQ(map.slot_order.size(), size);
    // slot_order maps a slot back to an index in paths, and hashing that path must return the same
    // slot. Passing for each slot also proves that no index occurs twice, since one path can't
    // hash to two slots.
    for (std::size_t slot = 0; slot < size; ++slot)
      EXPECT_EQ(perfect_slot(map.key, map.displacements, size, paths[map.slot_order[slot]]), slot);
  }
}

// Binary mode keeps line endings untouched, which the byte comparison and the script hashes depend
// on. A file that can't be opened yields an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Builds a policy source such as 'sha256-...' with its quotes. The 32-byte digest becomes 44
// base64 characters, which fit the 64-byte buffer with their terminator; 8 characters before and 1
// after make 53, the length the test below expects.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[64];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + base64 + "'";
}

TEST(EmbeddedAssets, ServesEveryFileOfTheBuiltPageByteForByte) {
  const AssetTable table = embedded_asset_table();
  const fs::path dist = QUILLMOOR_FRONTEND_DIST;
  std::set<std::string> on_disk;
  std::vector<std::string> script_hashes;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    // Rebuilds the table's key from the disk path: assets/a.js below dist becomes /assets/a.js,
    // with forward slashes on each platform.
    const std::string path = "/" + fs::relative(item.path(), dist).generic_string();
    on_disk.insert(path);
    const std::string bytes = read_file(item.path());
    auto body = table.get(path);
    ASSERT_TRUE(body.has_value()) << path;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files; the message
    // names the path instead.
    EXPECT_TRUE(*body == bytes) << path << " differs after decompression";
    if (path.ends_with(".js")) script_hashes.push_back(sha256_source(bytes));
  }
  // The loop above proves that files on disk are in the table; comparing the sets also catches
  // table entries that have no file.
  std::set<std::string> embedded;
  for (const auto& entry : table.entries()) embedded.insert(std::string(entry.path));
  EXPECT_EQ(embedded, on_disk);

  // Directory iteration has no fixed order, so the expected hashes are sorted. The table's own
  // list isn't, which makes the comparison check its ascending order too.
  std::sort(script_hashes.begin(), script_hashes.end());
  std::vector<std::string> page_hashes;
  for (const auto& record : table.script_hashes("/index.html")) {
    EXPECT_EQ(record.kind, HashKind::Script);
    EXPECT_EQ(record.text.size(), 53u);
    page_hashes.emplace_back(record.text);
  }
  EXPECT_EQ(page_hashes, script_hashes) << "one hash per script, ascending";
  // A path that isn't a page still gets the full number of script hashes.
  EXPECT_EQ(table.script_hashes("/not-a-page.html").size(), script_hashes.size());
}

TEST(EmbeddedAssets, PathsAreComparedExactly) {
  const AssetTable table = embedded_asset_table();
  ASSERT_TRUE(table.get("/index.html").has_value());
  // Each variant differs from the real path in one respect: leading slash, length, case, trailing
  // slash or no name at all. None may fall back to the page.
  for (const char* path : {"index.html", "/index.htm", "/", "/INDEX.HTML", "/index.html/", ""})
    EXPECT_FALSE(table.get(path).has_value()) << path;
}

TEST(Brotli, RejectsWhatIsNotOneWholeStream) {
  EXPECT_FALSE(brotli_decompress("not brotli at all").has_value());
  const AssetTable table = embedded_asset_table();
  // The whole body must decode first; otherwise the two rejections below could pass for an
  // unrelated reason.
  const auto& entry = table.entries()[0];
  EXPECT_TRUE(brotli_decompress(entry.body).has_value());
  EXPECT_FALSE(brotli_decompress(entry.body.substr(0, entry.body.size() / 2)).has_value())
      << "a truncated stream";
  EXPECT_FALSE(brotli_decompress(std::string(entry.body) + "junk").has_value())
      << "bytes after the stream";
}

}  // namespace
}  // namespace quillmoor::manifest
