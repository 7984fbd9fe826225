/*
 * Keeps shared objects under numeric handles, with each access to the map under one mutex. A
 * lookup returns its own shared pointer, so closing a handle meanwhile does not destroy the
 * object.
 */
#include "framework/resources.hpp"

namespace quillmoor::framework {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const ResourceId rid = next_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(ResourceId rid) {
  std::lock_guard lock(mutex_);
  return entries_.erase(rid) > 0;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(rid);
  return found == entries_.end() ? nullptr : found->second;
}

}  // namespace quillmoor::framework
