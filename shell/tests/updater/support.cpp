/*
 * Builds what the updater tests run against, mostly by driving real tools: minisign for keys and
 * signatures, openssl for the certificate, tar and libarchive for archives. A release goes from a
 * layout through pack() to publish(), which signs it and writes the feed, and then a DownloadHost
 * child process serves that folder. Tools run through run(), which records a test failure and
 * carries on, while a temporary folder or host that cannot be made throws. Paths are put into
 * shell commands within single quotes, so they must not contain one.
 */
#include "support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

extern char** environ;

namespace updater_test {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "qm-updater-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and it
  // holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  // mkdtemp gives access to the owner only; this opens the folder for reading to other users.
  fs::permissions(path_, fs::perms(0755));
}

TempFolder::~TempFolder() {
  // The error-code overloads keep exceptions out of the destructor. Each folder is opened up
  // before the iterator steps into it, so even one that could not be read is walked.
  std::error_code ignored;
  // A test may leave read-only folders behind; open them up so they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string run(const std::string& command) {
  std::string output;
  // Error output is dropped, so the returned text is only what the command wrote to standard
  // output.
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  std::array<char, 4096> buffer{};
  // Appends by length, so zero bytes in the output survive; a read of 0 ends the loop.
  while (std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), read);
  // This is a wait status and not the bare exit code: a command that exits with 1 is reported as
  // 256.
  const int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << "failed (" << status << "): " << command;
  return output;
}

// A file that cannot be opened reads as an empty string, with no failure recorded.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, const std::string& content) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends and a
  // tool can read it straight away.
  std::ofstream(path, std::ios::binary) << content;
}

std::string base64(const std::string& bytes) {
  // The computed length includes a terminating zero: 3 bytes need 4 characters plus 1. The resize
  // below takes that last one off again.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

SigningKey make_key(const fs::path& folder, const std::string& name) {
  SigningKey key{folder / (name + ".pub"), folder / (name + ".key"), {}};
  // With -W the tool asks for no password, which would block a test, and -f lets it replace
  // existing files.
  run("minisign -G -W -f -p '" + key.public_file.string() + "' -s '" + key.secret_file.string() +
      "' >/dev/null");
  key.public_base64 = base64(read_file(key.public_file));
  return key;
}

std::string sign(const SigningKey& key, const fs::path& file, bool legacy,
                 const std::string& comment) {
  // The signature is written beside the signed file, with ".minisig" added to the whole name.
  const auto signature = file.string() + ".minisig";
  run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + key.secret_file.string() +
      "' -m '" + file.string() + "' -x '" + signature + "' -t '" + comment + "' >/dev/null");
  return read_file(signature);
}

Certificate make_certificate(const fs::path& folder) {
  Certificate certificate{folder / "host.crt", folder / "host.key"};
  // The address stands in subjectAltName because clients compare that with the host in the URL,
  // and origin() uses 127.0.0.1. The key is left unencrypted, so reading it needs no passphrase.
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      certificate.key.string() + "' -out '" + certificate.cert.string() + "'");
  return certificate;
}

void make_layout(const fs::path& folder, const std::string& marker) {
  fs::create_directories(folder / "resources");
  // copy_file carries the permissions over, so the program is executable already; the agent is
  // written as a plain file and needs its mode set below.
  fs::copy_file("/bin/true", folder / "Quillmoor", fs::copy_options::overwrite_existing);
  write_file(folder / "quillmoor-agent", "#!/bin/sh\nexit 0\n");
  fs::permissions(folder / "quillmoor-agent", fs::perms(0755));
  write_file(folder / "resources" / "marker.txt", marker);
}

fs::path make_system_install(const fs::path& root) {
  make_layout(root / "bin", "x");
  // The rename below does not create parent folders, so this one must exist first.
  fs::create_directories(root / "share" / "quillmoor");
  fs::rename(root / "bin" / "resources", root / "share" / "quillmoor" / "resources");
  return root / "bin";
}

std::string pack(const fs::path& folder) {
  // Placed beside the folder and not in it, so that tar does not meet its own output: "source"
  // gives "source.tar.gz".
  const auto archive = folder.string() + ".tar.gz";
  run("tar -C '" + folder.string() + "' -czf '" + archive + "' .");
  return read_file(archive);
}

std::string pack_entries(const std::vector<Entry>& entries) {
  // The finished archive has to fit into this 1 MiB, as the memory writer does not enlarge the
  // buffer.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& each : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, each.name.c_str());
    archive_entry_set_filetype(entry, each.type);
    archive_entry_set_perm(entry, each.mode);
    if (each.type == AE_IFLNK) archive_entry_set_symlink(entry, each.content.c_str());
    // The size goes into the header, ahead of the data, so it must be set before the header is
    // written.
    if (each.type == AE_IFREG) archive_entry_set_size(entry, each.content.size());
    archive_write_header(writer, entry);
    if (each.type == AE_IFREG) archive_write_data(writer, each.content.data(), each.content.size());
    archive_entry_free(entry);
  }
  // Closing writes out the last compressed bytes and brings the used count up to date, so the
  // result can be taken only afterwards.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Names are relative, so trees in different places can be compared with each other.
    const auto name = fs::relative(entry.path(), folder).string();
    // Reads the entry itself and not a link's target. The mode is printed in decimal, so 0755
    // appears as "493".
    const auto mode = std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
    // Links must be tested first, because is_directory() follows a link and would report one to a
    // folder as a folder.
    if (entry.is_symlink())
      out[name] = "link " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      out[name] = "dir " + mode;
    else
      out[name] = "file " + mode + " " + read_file(entry.path());
  }
  return out;
}

std::vector<std::string> hidden_entries(const fs::path& folder) {
  std::vector<std::string> names;
  // Looks at direct children only, and returns their whole paths.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().string());
  return names;
}

DownloadHost::DownloadHost(const Certificate& certificate, const fs::path& root) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const std::string program = std::string(STANDINS_DIR) + "/bin/downloads";
  std::vector<std::string> args = {
      program,  "--cert",     certificate.cert.string(), "--key", certificate.key.string(),
      "--root", root.string()};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must therefore stay alive and unchanged
  // until the spawn is done.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe, through which it reports its port.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawn returns the error number itself, with 0 for success.
  const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) throw std::runtime_error("cannot start the download host");
  std::string line;
  char c = 0;
  // Blocks until the port line arrives, so the object is usable once constructed. If the child
  // exits early the read returns 0, which works only because this process has closed its own write
  // end.
  while (::read(out[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.starts_with("PORT=")) {
      // "PORT=8443" gives 8443; other lines are thrown away.
      port_ = std::stoi(line.substr(5));
      break;
    }
    line.clear();
  }
  ::close(out[0]);
  if (port_ == 0) throw std::runtime_error("the download host did not start");
}

DownloadHost::~DownloadHost() {
  // The test matters because kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it is gone before the caller removes the folder it
    // serves.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void publish(const fs::path& root, const SigningKey& key, const std::string& version,
             const std::string& archive, const std::string& path_prefix) {
  fs::create_directories(root);
  const auto file = root / ("quillmoor-" + version + ".tar.gz");
  write_file(file, archive);
  // The tool signs the file on disk, so the archive has to be written before this.
  const auto signature = sign(key, file);
  // The origin is left as a literal {{origin}} because the port is not known until the host
  // starts, after publishing. With the prefix "/redirect" the address reads
  // "{{origin}}/redirect/files/quillmoor-0.21.5.tar.gz".
  nlohmann::json feed = {
      {"version", version},
      {"notes", "Fixes."},
      {"pub_date", "2026-12-01T00:00:00Z"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", "{{origin}}" + path_prefix + "/files/" + file.filename().string()},
          {"signature", base64(signature)}}}}}};
  write_file(root / "latest.json", feed.dump());
}

}  // namespace updater_test
