#pragma once
// Composing list operations (references, payloads, inherits, relationship targets, ...) across
// the opinions of several layers, weakest first, as a list of items that remember their layer.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layer/value.hpp"

namespace usd {

template <class T>
struct SourcedItem {
  T item;
  uint32_t source;  // which opinion added it (the caller's numbering)
};

// Identity of an item for list editing: equal items have equal keys.
inline std::string listItemKey(const std::string& s) { return s; }
inline std::string listItemKey(const Path& p) { return p.text(); }
inline std::string listItemKey(int64_t v) { return std::to_string(v); }
template <class Arc>
std::string listItemKey(const Arc& arc) {
  return arc.assetPath + '\n' + arc.primPath.text() + '\n' +
         std::to_string(arc.layerOffset.offset) + '\n' + std::to_string(arc.layerOffset.scale);
}

// Applies one opinion's list operation to the list composed from weaker ones.
template <class T>
void applyListOp(std::vector<SourcedItem<T>>& list, const ListOp<T>& op, uint32_t source) {
  auto keysOf = [](const std::vector<T>& items) {
    std::unordered_set<std::string> keys;
    for (const T& item : items) keys.insert(listItemKey(item));
    return keys;
  };
  auto removeAll = [&](const std::unordered_set<std::string>& keys) {
    if (keys.empty() || list.empty()) return;
    std::erase_if(list, [&](const SourcedItem<T>& s) { return keys.count(listItemKey(s.item)); });
  };
  // Each item once, in the order given.
  auto unique = [&](const std::vector<T>& items) {
    std::vector<SourcedItem<T>> out;
    std::unordered_set<std::string> seen;
    for (const T& item : items)
      if (seen.insert(listItemKey(item)).second) out.push_back({item, source});
    return out;
  };
  if (op.isExplicit) {
    list = unique(op.explicitItems);
    return;
  }
  removeAll(keysOf(op.deletedItems));
  if (!op.addedItems.empty()) {
    std::unordered_set<std::string> present;
    for (const auto& s : list) present.insert(listItemKey(s.item));
    for (auto& s : unique(op.addedItems))
      if (present.insert(listItemKey(s.item)).second) list.push_back(std::move(s));
  }
  if (!op.prependedItems.empty()) {
    removeAll(keysOf(op.prependedItems));
    auto front = unique(op.prependedItems);
    list.insert(list.begin(), front.begin(), front.end());
  }
  if (!op.appendedItems.empty()) {
    removeAll(keysOf(op.appendedItems));
    auto back = unique(op.appendedItems);
    list.insert(list.end(), back.begin(), back.end());
  }
  if (!op.orderedItems.empty()) {
    // The named items come first in the given order; the others keep theirs.
    std::unordered_map<std::string, size_t> rank;
    for (const T& item : op.orderedItems) rank.emplace(listItemKey(item), rank.size());
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      auto ra = rank.find(listItemKey(a.item)), rb = rank.find(listItemKey(b.item));
      size_t x = ra == rank.end() ? rank.size() : ra->second;
      size_t y = rb == rank.end() ? rank.size() : rb->second;
      return x < y;
    });
  }
}

}  // namespace usd
