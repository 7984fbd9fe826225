#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "framework/updater.hpp"

// What the updater tests share: throwaway folders, the minisign and openssl tools, install
// folders and archives, and the download host.
namespace updater_test {

namespace fs = std::filesystem;

// A fresh folder under /tmp, readable by everyone (so an unprivileged user can reach it).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a shell command line; fails the test when it exits non-zero. Returns its standard output.
std::string run(const std::string& command);
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);
std::string base64(const std::string& bytes);
// A text's bytes, as the updater's readers take them.
inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A minisign key pair made with the tool (no password).
struct SigningKey {
  fs::path public_file, secret_file;
  std::string public_base64;  // the configuration's form: Base64 of the public-key file
};
SigningKey make_key(const fs::path& folder, const std::string& name);
// The signature file's text made by the tool; `legacy` signs the file itself (-l).
std::string sign(const SigningKey& key, const fs::path& file, bool legacy = false,
                 const std::string& comment = "timestamp:1 file:update");

// A self-signed certificate for 127.0.0.1 (also its own authority).
struct Certificate {
  fs::path cert, key;
};
Certificate make_certificate(const fs::path& folder);

// An install folder with the layout (a real ELF program as `Quillmoor`) and `marker` in
// resources/marker.txt.
void make_layout(const fs::path& folder, const std::string& marker);
// A bin/ + share/ install below `root`: the programs in bin/, the resources in share/quillmoor/.
// Returns the executable's folder.
fs::path make_system_install(const fs::path& root);
// A .tar.gz of the folder's contents (entries relative to the folder).
std::string pack(const fs::path& folder);

// One archive entry written by hand, for archives the tar tool would not make.
struct Entry {
  std::string name;
  unsigned type;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR...
  unsigned mode = 0644;
  std::string content;  // file content, or the link's target
};
std::string pack_entries(const std::vector<Entry>& entries);

// Everything below a folder: path → type, mode and content (or link target).
std::map<std::string, std::string> snapshot(const fs::path& folder);
// Names in `folder` that start with "." (staging folders left behind).
std::vector<std::string> hidden_entries(const fs::path& folder);

// The download host stand-in on loopback, serving `root`.
class DownloadHost {
 public:
  DownloadHost(const Certificate& certificate, const fs::path& root);
  ~DownloadHost();
  DownloadHost(const DownloadHost&) = delete;
  DownloadHost& operator=(const DownloadHost&) = delete;
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A release folder: the archive signed with `key` and a feed naming it under `path_prefix`.
void publish(const fs::path& root, const SigningKey& key, const std::string& version,
             const std::string& archive, const std::string& path_prefix = "");

}  // namespace updater_test
