#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quillmoor::framework {

// Something the shell holds for the page between calls; the page names it by its handle (`rid`).
class Resource {
 public:
  virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

// The page's handles. Thread-safe; a closed or never-given handle finds nothing.
class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  template <class T>
  std::shared_ptr<T> get(ResourceId rid) const {
    return std::dynamic_pointer_cast<T>(find(rid));
  }
  bool close(ResourceId rid);

 private:
  std::shared_ptr<Resource> find(ResourceId rid) const;

  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> entries_;
};

}  // namespace quillmoor::framework
