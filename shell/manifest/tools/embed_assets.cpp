// Build step: turns the page's build output into the generated asset table.
//   embed_assets <dist folder> <output .cpp>
//   embed_assets --digest <dist folder> <digest file>
// The digest (BLAKE2b of every file's path and bytes) changes only when the page's files do; the
// build embeds again only then, since the page's build rewrites unchanged files.
// Every file becomes one Brotli stream (22-bit window) under "/" + its relative path; every
// JavaScript file's SHA-256 becomes a script hash of the policy; every HTML page gets the hashes
// of its inline scripts. Both maps are perfect-hash maps (see perfect_hash.hpp).
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "perfect_hash.hpp"

namespace fs = std::filesystem;
using quillmoor::manifest::build_perfect_map;
using quillmoor::manifest::PerfectMap;

namespace {

constexpr std::uint64_t kSeed = 0x5175696c6c6d6f72ULL;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + base64 + "'";
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text of every <script> element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    auto tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    auto close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    std::string tag = folded.substr(at, tag_end - at);
    bool has_src = tag.find(" src=") != std::string::npos ||
                   tag.find("\tsrc=") != std::string::npos ||
                   tag.find("\nsrc=") != std::string::npos;
    if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return out;
}

// A C++ string literal of any bytes (octal escapes, so no escape runs into the next character).
void write_literal(std::ostream& out, const std::string& bytes) {
  out << "\n    \"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 48 == 0) out << "\"\n    \"";
    auto c = static_cast<unsigned char>(bytes[i]);
    out << '\\' << static_cast<char>('0' + (c >> 6)) << static_cast<char>('0' + ((c >> 3) & 7))
        << static_cast<char>('0' + (c & 7));
  }
  out << "\"";
}

std::string quoted(const std::string& text) {
  std::ostringstream out;
  write_literal(out, text);
  return out.str();
}

void write_displacements(std::ostream& out, const char* name, const PerfectMap& map) {
  out << "constexpr Displacement " << name << "[] = {";
  for (const auto& [d1, d2] : map.displacements) out << "{" << d1 << "u, " << d2 << "u}, ";
  if (map.displacements.empty()) out << "{0u, 0u}";
  out << "};\n";
}

// Every file of the folder as "/" + its relative path, sorted.
std::vector<std::string> files_of(const fs::path& dist) {
  std::vector<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(dist))
    if (item.is_regular_file())
      paths.push_back("/" + fs::relative(item.path(), dist).generic_string());
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) throw std::runtime_error("no files in " + dist.string());
  return paths;
}

// Replaces the file only when its text changes, so the build sees no change otherwise; whole, so a
// build that reads it meanwhile (the Windows build takes the Linux table) never sees half of it.
void write_if_changed(const fs::path& target, const std::string& text) {
  if (fs::exists(target) && read_file(target) == text) return;
  fs::path partial = target;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, target);
}

std::string digest_of(const fs::path& dist, const std::vector<std::string>& paths) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  auto add = [&](const std::string& bytes) {
    const std::uint64_t size = bytes.size();
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size), sizeof size);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
  };
  for (const auto& path : paths) {
    add(path);
    add(read_file(dist / path.substr(1)));
  }
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash_final(&state, digest, sizeof digest);
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool digest_only = argc == 4 && std::string_view(argv[1]) == "--digest";
  if (argc != 3 && !digest_only) {
    std::cerr << "usage: embed_assets [--digest] <dist folder> <output>\n";
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    if (digest_only) {
      const fs::path dist = argv[2];
      write_if_changed(argv[3], digest_of(dist, files_of(dist)));
      return 0;
    }
    const fs::path dist = argv[1];
    const std::vector<std::string> paths = files_of(dist);

    std::vector<std::string> bodies, script_hashes, pages;
    std::vector<std::vector<std::string>> page_hashes;
    for (const auto& path : paths) {
      std::string bytes = read_file(dist / path.substr(1));
      bodies.push_back(compress(bytes));
      if (path.ends_with(".js")) script_hashes.push_back(sha256_source(bytes));
      if (path.ends_with(".html")) {
        pages.push_back(path);
        std::vector<std::string> hashes;
        for (const auto& script : inline_scripts(bytes)) hashes.push_back(sha256_source(script));
        std::sort(hashes.begin(), hashes.end());
        page_hashes.push_back(hashes);
      }
    }
    std::sort(script_hashes.begin(), script_hashes.end());
    const PerfectMap asset_map = build_perfect_map(paths, kSeed);
    const PerfectMap page_map = build_perfect_map(pages, kSeed + 1);

    std::ostringstream out;
    out << "// Generated by embed_assets from the page's build output. Do not edit.\n"
        << "#include \"asset_table.hpp\"\n\n"
        << "namespace quillmoor::manifest {\nnamespace {\n\n"
        << "using namespace std::string_view_literals;\n\n";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      out << "constexpr char kBody" << i << "[] =";
      write_literal(out, bodies[i]);
      out << ";\n";
    }
    out << "\nconstexpr AssetEntry kAssets[] = {\n";
    for (std::size_t slot : asset_map.slot_order)
      out << "    {" << quoted(paths[slot]) << "sv,\n     {kBody" << slot << ", "
          << bodies[slot].size() << "}},\n";
    out << "};\n\nconstexpr HashRecord kScriptHashes[] = {\n";
    for (const auto& hash : script_hashes)
      out << "    {HashKind::Script, " << quoted(hash) << "sv},\n";
    if (script_hashes.empty()) out << "    {HashKind::Script, \"\"sv},\n";
    out << "};\n\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      out << "constexpr HashRecord kPageHashes" << i << "[] = {";
      for (const auto& hash : page_hashes[i])
        out << "{HashKind::Script, " << quoted(hash) << "sv}, ";
      if (page_hashes[i].empty()) out << "{HashKind::Script, \"\"sv}";
      out << "};\n";
    }
    out << "\nconstexpr PageHashes kPages[] = {\n";
    for (std::size_t slot : page_map.slot_order)
      out << "    {" << quoted(pages[slot]) << "sv, {kPageHashes" << slot << ", "
          << page_hashes[slot].size() << "}},\n";
    if (pages.empty()) out << "    {\"\"sv, {}},\n";
    out << "};\n\n";
    write_displacements(out, "kAssetDisplacements", asset_map);
    write_displacements(out, "kPageDisplacements", page_map);
    out << "\n}  // namespace\n\nAssetTable embedded_asset_table() {\n"
        << "  return AssetTable(\n"
        << "      {0x" << std::hex << asset_map.key << "ULL, {kAssetDisplacements, " << std::dec
        << asset_map.displacements.size() << "}, {kAssets, " << paths.size() << "}},\n"
        << "      {kScriptHashes, " << script_hashes.size() << "},\n"
        << "      {0x" << std::hex << page_map.key << "ULL, {kPageDisplacements, " << std::dec
        << page_map.displacements.size() << "}, {kPages, " << pages.size() << "}});\n"
        << "}\n\n}  // namespace quillmoor::manifest\n";

    // Write only on change, so an unchanged page does not rebuild the shell.
    write_if_changed(argv[2], out.str());
    std::cout << "embed_assets: " << paths.size() << " files, " << script_hashes.size()
              << " script hashes\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "embed_assets: " << error.what() << "\n";
    return 1;
  }
}
