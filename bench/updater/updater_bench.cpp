// The updater's two heavy steps, each the median of five rounds against its target:
//  - verifying a 200 MB download (a prehashed minisign signature made by the tool), < 0.5 s;
//  - unpacking and swapping our own install folder (the built Quillmoor, the agent launcher and
//    the resources), < 2 s.
// Compared with `minisign -V` on the same file and `tar -xzf` of the same archive.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/minisign.hpp"
#include "platform/linux/posix.updater.hpp"
#include "support.hpp"

namespace {
namespace fw = quillmoor::framework;
namespace posix = quillmoor::platform::posix;
using namespace updater_test;
using Clock = std::chrono::steady_clock;

template <class Work>
double median_seconds(Work work) {
  std::vector<double> rounds;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    work();
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[2];
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void report(const char* what, double seconds, double target, const char* peer, double peer_s) {
  std::printf("%-36s %8.3f s  (target < %.1f s: %s; %s %.3f s, ratio %.2f)\n", what, seconds,
              target, seconds < target ? "met" : "MISSED", peer, peer_s, seconds / peer_s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of the built Quillmoor>\n", argv[0]);
    return 2;
  }
  if (sodium_init() < 0) return 1;
  TempFolder folder;

  // Verify 200 MB.
  std::string download(200u * 1000 * 1000, '\0');
  randombytes_buf(download.data(), download.size());
  const auto file = folder.path() / "download.tar.gz";
  write_file(file, download);
  const auto key = make_key(folder.path(), "bench");
  const auto signature = sign(key, file);
  const auto public_key = fw::read_minisign_public_key(key.public_base64).value();
  const double verify = median_seconds([&] {
    if (!fw::verify_minisign(public_key, signature, bytes_of(download))) std::abort();
  });
  const double tool = median_seconds([&] {
    run("minisign -V -q -p '" + key.public_file.string() + "' -m '" + file.string() + "'");
  });
  download.clear();
  download.shrink_to_fit();
  fs::remove(file);

  // Unpack and swap our install folder.
  const fs::path built = argv[1];
  const auto release = folder.path() / "release";
  fs::create_directories(release);
  fs::copy_file(built / "Quillmoor", release / "Quillmoor");
  fs::copy_file(built / "quillmoor-agent", release / "quillmoor-agent");
  fs::copy(built / "resources", release / "resources", fs::copy_options::recursive);
  const auto archive = pack(release);
  const auto app = folder.path() / "app";
  fs::copy(release, app, fs::copy_options::recursive);
  const double swap = median_seconds([&] {
    auto installed = posix::install_archive(bytes_of(archive), app);
    if (!installed) {
      std::fprintf(stderr, "%s\n", installed.error().c_str());
      std::abort();
    }
  });
  const auto plain = folder.path() / "plain";
  const double tar = median_seconds([&] {
    fs::remove_all(plain);
    fs::create_directories(plain);
    run("tar -C '" + plain.string() + "' -xzf '" + release.string() + ".tar.gz'");
  });

  std::printf("archive %.1f MB (folder %s)\n", static_cast<double>(archive.size()) / 1e6,
              built.c_str());
  report("verify a 200 MB download", verify, 0.5, "minisign -V", tool);
  report("unpack and swap the install folder", swap, 2.0, "tar -xzf", tar);
  return 0;
}
