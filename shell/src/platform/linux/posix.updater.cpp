/*
 * Stores a downloaded update, unpacks it and puts it in place of the installed folder. The
 * download goes into a nameless temporary file that is first appended to and then mapped for
 * reading. Installing unpacks a gzipped tar into a new folder beside the old one, checks its
 * layout and program, syncs it to disk and then exchanges the two folders in one step, so a
 * failure before that step leaves the old folder as it was. LinuxUpdater passes the framework's
 * calls on to the free functions and keeps the folder they act on.
 */
#include "platform/linux/posix.updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "framework/random.hpp"

namespace quillmoor::platform::posix {
namespace fs = std::filesystem;
using framework::make_error;
using framework::Result;
using framework::success;

namespace {

std::string errno_text(const char* what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

// Owns the descriptor and the mapping. Writing comes first and reading after; spans from
// contents() point into the mapping and die with this object.
class UnlinkedFile final : public framework::DownloadFile {
 public:
  explicit UnlinkedFile(int fd) : fd_(fd) {}
  ~UnlinkedFile() override {
    // size_ is still the mapped length here, because append() refuses to grow the file once
    // contents() has been called.
    if (map_ != nullptr) ::munmap(map_, size_);
    ::close(fd_);
  }

  Result<void> append(std::span<const std::uint8_t> bytes) override {
    if (sealed_) return make_error("the download is already complete");
    while (!bytes.empty()) {
      // A write may take only part of the bytes: of 10 with 4 written, 6 stay in the span for the
      // next round and size_ grows by 4.
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return make_error(errno_text("the download could not be stored"));
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      size_ += static_cast<std::size_t>(written);
    }
    return success();
  }

  Result<std::span<const std::uint8_t>> contents() override {
    // Sealed even when the file is empty or the mapping fails, so no later append can make the
    // file longer than what was handed out.
    sealed_ = true;
    // mmap rejects a length of zero, so an empty download is answered without a mapping.
    if (size_ == 0) return std::span<const std::uint8_t>();
    if (map_ == nullptr) {
      void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
      if (map == MAP_FAILED) return make_error(errno_text("the download could not be read"));
      map_ = map;
    }
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map_), size_);
  }

 private:
  int fd_;
  std::size_t size_ = 0;
  void* map_ = nullptr;
  bool sealed_ = false;
};

// Without a version: the answer to a check, before any release is known.
std::string refusal(const fs::path& folder, const std::string& version) {
  return fmt::format(
      "Quillmoor cannot update itself here: {} is not a folder of its own that you can write to. "
      "{}",
      folder.string(),
      version.empty()
          ? "Update it the same way you installed it."
          : fmt::format("Install version {} the same way you installed this copy.", version));
}

// The folder holds exactly the layout: the two programs and the resources folder.
bool holds_layout(const fs::path& folder) {
  std::error_code error;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
    // A fourth name already rules the layout out, so a large unrelated folder is not listed to its
    // end.
    if (names.size() > 3) return false;
  }
  if (error) return false;
  // Comparing sets ignores the listing order and catches both missing and extra names; the types
  // are then checked because a name alone proves little.
  return names == std::set<std::string>{kExecutableName, kAgentName, kResourcesName} &&
         fs::is_regular_file(folder / kExecutableName, error) &&
         fs::is_regular_file(folder / kAgentName, error) &&
         fs::is_directory(folder / kResourcesName, error);
}

// The entry's name inside the tree: tar's "./" prefix dropped; empty for the tree itself.
std::string_view inner_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  // "./a" gives "a", while "./" and "." both give an empty name. The result is a view into the
  // caller's text, which must outlive it.
  return name == "." ? std::string_view() : name;
}

// An entry name that stays inside the staging folder: relative, no "..".
bool confined_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // Compares whole path parts: "a..b" passes, while "a/../b" is refused although it would end up
  // inside.
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

// A symbolic link whose target, seen from the link's folder, stays inside the tree.
bool confined_link(std::string_view name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  // Walks the link's folder and then its target, counting the depth below the root. For "x/y/link"
  // to "../../z" the depth runs 1, 2, 1, 0, 1 and passes; one more ".." reaches -1 and is refused,
  // even if later parts would lead back in.
  for (const auto& part : fs::path(name).parent_path() / fs::path(target)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

// Must see the entry under its archive name, before unpack() rewrites it to a full path, which
// would be refused as absolute.
Result<void> check_entry(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  const std::string name(inner_name(raw ? raw : ""));
  const auto refused = [&](const char* why) {
    return make_error(fmt::format("the update's archive holds {} ({})", why, name));
  };
  if (!confined_name(name)) return refused("a path leading out of its folder");
  // Tar hard links have no file type of their own, so the switch below could not tell them apart.
  if (archive_entry_hardlink(entry) != nullptr) return refused("a hard link");
  const auto mode = archive_entry_mode(entry);
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      break;
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      if (!target || !confined_link(name, target)) return refused("a link leading out");
      break;
    }
    default:
      return refused("a device or other special file");
  }
  if ((mode & (S_ISUID | S_ISGID)) != 0) return refused("a set-id file");
  return success();
}

// Writes entry by entry and stops at the first error, leaving whatever was already written in
// staging for the caller to remove.
Result<void> unpack(std::span<const std::uint8_t> bytes, const fs::path& staging) {
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_disk_new(), archive_write_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The secure options back up the name checks: the writer also refuses to go through a symbolic
  // link already on disk, which a check of the text cannot see.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return make_error(
        fmt::format("the update's archive cannot be read: {}", archive_error_string(reader.get())));
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings count as failures too, since only a plain OK goes on.
    if (status != ARCHIVE_OK)
      return make_error(fmt::format("the update's archive cannot be read: {}",
                                    archive_error_string(reader.get())));
    const std::string name(inner_name(archive_entry_pathname(entry)));
    // The tree's own entry: the staging folder stands for it.
    if (name.empty() && archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (auto allowed = check_entry(entry); !allowed) return allowed;
    // Joining an absolute name would drop staging altogether, so this relies on check_entry()
    // having passed.
    const auto target = (staging / name).string();
    archive_entry_set_pathname(entry, target.c_str());
    // Keeps only the read, write and execute bits: 01755 becomes 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return make_error(
          fmt::format("the update could not be unpacked: {}", archive_error_string(writer.get())));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    // Each block is written at its own offset, so gaps in a sparse file are kept.
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
        return make_error(fmt::format("the update could not be unpacked: {}",
                                      archive_error_string(writer.get())));
    }
    if (read != ARCHIVE_EOF)
      return make_error(fmt::format("the update's archive cannot be read: {}",
                                    archive_error_string(reader.get())));
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return make_error(
          fmt::format("the update could not be unpacked: {}", archive_error_string(writer.get())));
  }
  // Closing applies postponed work such as folder permissions and times, so it can still fail and
  // must come before the tree is checked.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return make_error(
        fmt::format("the update could not be unpacked: {}", archive_error_string(writer.get())));
  return success();
}

// The new tree is a layout of its own with a real program to start.
Result<void> check_unpacked(const fs::path& staging) {
  if (!holds_layout(staging))
    return make_error("the update's archive does not hold a complete Quillmoor folder");
  const auto program = staging / kExecutableName;
  char magic[4] = {};
  std::FILE* file = std::fopen(program.c_str(), "rb");
  // The literal is split because "\x7fE" would be read as one longer hex escape. A file that
  // cannot be opened or is shorter than four bytes fails here as well.
  const bool elf = file && std::fread(magic, 1, 4, file) == 4 &&
                   std::memcmp(magic,
                               "\x7f"
                               "ELF",
                               4) == 0;
  if (file) std::fclose(file);
  if (!elf || ::access(program.c_str(), X_OK) != 0)
    return make_error("the update's Quillmoor program cannot be started");
  return success();
}

Result<void> sync_path(const fs::path& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(errno_text("the update could not be synced"));
  const int synced = ::fsync(fd);
  ::close(fd);
  if (synced != 0) return make_error(errno_text("the update could not be synced"));
  return success();
}

Result<void> sync_tree(const fs::path& root) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Opening a link would sync its target instead; the link itself is recorded in its folder,
    // which is synced.
    if (it->is_symlink()) continue;
    if (auto synced = sync_path(it->path(), it->is_directory()); !synced) return synced;
  }
  // A failed step ends the loop just as the last entry does, so the error is looked at only here.
  // The root is synced last.
  if (error) return make_error(fmt::format("the update could not be synced: {}", error.message()));
  return sync_path(root, true);
}

class LinuxUpdater final : public framework::UpdaterFacility {
 public:
  LinuxUpdater(framework::UpdaterConfig config, fs::path folder)
      : UpdaterFacility(std::move(config)), folder_(std::move(folder)) {}

 protected:
  Result<std::unique_ptr<framework::DownloadFile>> create_download_file_impl() override {
    return create_download_file();
  }
  Result<void> check_install_place_impl(const std::string& version) override {
    return check_install_folder(folder_, version);
  }
  Result<void> install_impl(std::span<const std::uint8_t> verified_archive) override {
    return install_archive(verified_archive, folder_);
  }

 private:
  fs::path folder_;
};

}  // namespace

Result<std::unique_ptr<framework::DownloadFile>> create_download_file() {
  std::error_code error;
  const auto folder = fs::temp_directory_path(error);
  if (error) return make_error(fmt::format("no temporary folder: {}", error.message()));
  // O_TMPFILE gives the file no name, so it disappears once the descriptor is closed, even after a
  // crash. A file system without support for it yields an error.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(errno_text("the download could not be stored"));
  return std::unique_ptr<framework::DownloadFile>(std::make_unique<UnlinkedFile>(fd));
}

Result<void> check_install_folder(const fs::path& folder, const std::string& version) {
  struct stat info {};
  const auto parent = folder.parent_path();
  // The order matters: info is filled only once stat succeeds. The parent must be writable too,
  // because the staging folder is made there and the swap changes its entries.
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid() ||
      !holds_layout(folder) || ::access(folder.c_str(), W_OK) != 0 ||
      ::access(parent.c_str(), W_OK) != 0)
    return make_error(refusal(folder, version));
  return success();
}

// before_step, when set, is called with "unpack", "check", "sync" and "swap" in turn; an error
// from it ends the install before that step.
Result<void> install_archive(std::span<const std::uint8_t> archive, const fs::path& folder,
                             const InstallStepHook& before_step) {
  const auto step = [&](std::string_view name) {
    return before_step ? before_step(name) : success();
  };
  const auto suffix = framework::random_hex(8);
  if (!suffix) return make_error(suffix.error());
  // A sibling of the folder, since a rename cannot cross file systems. For "/home/u/app" and
  // suffix "ab12" this is "/home/u/.app.update-ab12".
  const auto staging = folder.parent_path() /
                       fmt::format(".{}.update-{}", folder.filename().string(), suffix.value());
  // mkdir fails on an existing name, so unpacking always starts in an empty folder.
  if (::mkdir(staging.c_str(), 0755) != 0)
    return make_error(errno_text("the update's staging folder could not be made"));
  // Gathers the outcome of all steps in one value, so that success and failure share the cleanup
  // below.
  auto prepared = [&]() -> Result<void> {
    if (auto ok = step("unpack"); !ok) return ok;
    if (auto ok = unpack(archive, staging); !ok) return ok;
    if (auto ok = step("check"); !ok) return ok;
    if (auto ok = check_unpacked(staging); !ok) return ok;
    if (auto ok = step("sync"); !ok) return ok;
    // Synced before the swap, so that a power loss afterwards does not leave the installed name
    // pointing at files whose contents were never written.
    if (auto ok = sync_tree(staging); !ok) return ok;
    if (auto ok = step("swap"); !ok) return ok;
    // The exchange is atomic: the folder's name leads to a whole tree at every moment, the old one
    // or the new.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
      return make_error(errno_text("the update could not replace the old folder"));
    return success();
  }();
  std::error_code ignored;
  // Before the swap this is the half-made new tree; after it, the old one.
  fs::remove_all(staging, ignored);
  // Past this point the new tree is in place, so a failed sync of the parent folder is not
  // reported as a failed install.
  if (!prepared) return prepared;
  (void)sync_path(folder.parent_path(), true);
  return success();
}

// The folder is not examined here; that happens when the install place is checked.
std::unique_ptr<framework::UpdaterFacility> make_updater(framework::UpdaterConfig config,
                                                         fs::path folder) {
  return std::make_unique<LinuxUpdater>(std::move(config), std::move(folder));
}

}  // namespace quillmoor::platform::posix
