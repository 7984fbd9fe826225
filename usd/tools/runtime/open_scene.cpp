#include "open_scene.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "load/resolver.hpp"

namespace usd::runtime {
namespace {

constexpr std::string_view kLocal = "local:///";
constexpr size_t kCachedScenes = 4;
// Composition asks for layers in rounds; a scene needing more rounds than this is malformed.
constexpr int kMaxRounds = 4096;

bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isLayerExtension(const std::string& ext) {
  return ext == "usd" || ext == "usda" || ext == "usdc" || ext == "usdz";
}

// Asset-valued attribute defaults of a layer: the textures its materials read.
void collectAssets(const Layer& layer, const std::string& anchor, std::set<std::string>& out) {
  for (const auto& [path, spec] : layer.specs) {
    if (spec.type != SpecType::Attribute) continue;
    const Value* value = spec.field("default");
    const Texts* texts = value ? value->get<Texts>() : nullptr;
    if (!texts || texts->kind != TextKind::Asset) continue;
    for (const std::string& asset : texts->items)
      if (auto resolved = resolver::resolve(anchor, asset)) out.insert(*resolved);
  }
}

}  // namespace

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isUsdPath(std::string_view path) {
  auto dot = path.rfind('.');
  return dot != std::string_view::npos && isLayerExtension(lowered(path.substr(dot + 1)));
}

std::string locationOf(std::string_view path) {
  std::string out(kLocal);
  for (unsigned char c : path) {
    if (unreserved(c) || c == '/') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string projectPathOf(std::string_view location) {
  if (!location.starts_with(kLocal)) return "";
  std::string_view rest = location.substr(kLocal.size());
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && hexValue(rest[i + 1]) >= 0 &&
        hexValue(rest[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

// A file's bytes, its stamp (taken before they were read, so a write meanwhile shows as a change)
// added to `stamps` when it is found.
std::optional<std::string> readStamped(const ProjectFiles& files, const std::string& path,
                                       std::vector<FileStamp>* stamps) {
  auto stamp = files.stamp(path);
  auto bytes = files.read(path);
  if (bytes && stamps) stamps->push_back(stamp.value_or(FileStamp{}));
  return bytes;
}

std::shared_ptr<OpenScene> openScene(const ProjectFiles& files, const std::string& path,
                                     std::vector<FileStamp>* stamps) {
  auto scene = std::make_shared<OpenScene>();
  scene->path = ProjectFiles::checked(path);
  auto loader = std::make_shared<Loader>();
  uint64_t hash = kHashSeed;
  std::set<std::string> fetched;
  auto fetch = [&](const std::string& relative) -> bool {
    if (!fetched.insert(relative).second) return true;
    std::optional<std::string> bytes;
    try {
      bytes = readStamped(files, relative, stamps);
    } catch (const RequestError&) {
      return false;  // a reference leaving the project reads as missing
    }
    if (!bytes) return false;
    hash = hashMix(hashMix(hash, relative), *bytes);
    scene->files.push_back({relative, bytes->size()});
    if (isUsdPath(relative)) {
      auto added = loader->addLayer(locationOf(relative), Bytes::copyOf(*bytes));
      if (!added.ok()) {
        if (relative == scene->path) throw RequestError(422, added.error());
        loader->markUnavailable(locationOf(relative));
      }
    }
    return true;
  };
  if (!fetch(scene->path)) throw RequestError(404, scene->path + " was not found.");
  if (!isUsdPath(scene->path)) throw RequestError(400, "Only USD files can be opened as scenes.");
  for (int round = 0;; ++round) {
    if (round == kMaxRounds) throw RequestError(422, "The scene references too many layers.");
    Composition composed;
    try {
      composed = composeStage(loader, locationOf(scene->path));
    } catch (const ReadError& e) {
      throw RequestError(422, e.what());
    }
    if (composed.needed.empty()) {
      scene->stage = std::move(composed.stage);
      break;
    }
    for (const std::string& location : composed.needed) {
      std::string outer = resolver::fetchedFile(location);
      std::string relative = projectPathOf(outer);
      bool found = false;
      if (!relative.empty()) {
        try {
          found = fetch(ProjectFiles::checked(relative));
        } catch (const RequestError&) {
          found = false;
        }
      }
      if (!found || !loader->has(location)) loader->markUnavailable(location);
    }
  }
  // Textures: asset paths named by the layers that were read, when they exist in the project.
  std::set<std::string> assets;
  for (size_t i = 0; i < scene->files.size(); ++i) {
    const std::string& relative = scene->files[i].path;
    if (auto layer = loader->layer(locationOf(relative)))
      collectAssets(*layer, locationOf(relative), assets);
  }
  for (const std::string& location : assets) {
    if (resolver::isPackageRelative(location)) continue;  // packaged textures come with the package
    std::string relative = projectPathOf(location);
    if (relative.empty() || isUsdPath(relative)) continue;
    try {
      fetch(ProjectFiles::checked(relative));
    } catch (const RequestError&) {
    }
  }
  scene->revision = hashText(hash);
  return scene;
}

// The revision the scene's files have on disk now, "" when one of them is gone, with each file's
// stamp taken before it was read.
std::string currentRevision(const ProjectFiles& files, const OpenScene& scene,
                            std::vector<FileStamp>& stamps) {
  uint64_t hash = kHashSeed;
  stamps.clear();
  for (const SceneFile& file : scene.files) {
    auto bytes = readStamped(files, file.path, &stamps);
    if (!bytes) return "";
    hash = hashMix(hashMix(hash, file.path), *bytes);
  }
  return hashText(hash);
}

// Whether every file is as its stamp says, each stamp trusted: then nothing needs reading to tell
// that the scene is unchanged (a large scene's files took longer to read and hash than to answer).
bool unchangedByStamps(const ProjectFiles& files, const OpenScene& scene,
                       const std::vector<FileStamp>& stamps) {
  for (size_t i = 0; i < scene.files.size(); ++i) {
    if (!stamps[i].trusted) return false;
    auto now = files.stamp(scene.files[i].path);
    if (!now || !now->same(stamps[i])) return false;
  }
  return true;
}

std::shared_ptr<const OpenScene> SceneCache::get(const std::string& root, const std::string& path) {
  ProjectFiles files(root);
  std::string relative = ProjectFiles::checked(path);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->root != root || it->scene->path != relative) continue;
    // A file added since (a newly present reference) shows only once a listed one changes.
    if (!unchangedByStamps(files, *it->scene, it->stamps)) {
      std::vector<FileStamp> stamps;
      if (currentRevision(files, *it->scene, stamps) != it->scene->revision) continue;
      it->stamps = std::move(stamps);
    }
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().scene;
  }
  std::vector<FileStamp> stamps;
  auto fresh = openScene(files, relative, &stamps);
  entries_.push_front({root, fresh, std::move(stamps)});
  if (entries_.size() > kCachedScenes) entries_.pop_back();
  return fresh;
}

}  // namespace usd::runtime
