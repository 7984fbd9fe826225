#pragma once
// Immutable bytes with shared ownership; slices keep their whole buffer alive (packages hand out
// their entries this way without copying).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace usd {

class Bytes {
 public:
  Bytes() = default;
  static Bytes copyOf(std::string_view data) {
    auto* p = static_cast<uint8_t*>(std::malloc(data.size() ? data.size() : 1));
    if (!p) throw std::bad_alloc();
    if (!data.empty()) std::memcpy(p, data.data(), data.size());
    return adopt(p, data.size());
  }
  // Takes a buffer made with malloc.
  static Bytes adopt(uint8_t* data, size_t size) {
    Bytes b;
    b.owner_ = std::shared_ptr<const uint8_t>(
        data, [](const uint8_t* p) { std::free(const_cast<uint8_t*>(p)); });
    b.data_ = data;
    b.size_ = size;
    return b;
  }
  Bytes slice(size_t offset, size_t size) const {
    Bytes b = *this;
    b.data_ = data_ + offset;
    b.size_ = size;
    return b;
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
  size_t size() const { return size_; }

 private:
  std::shared_ptr<const uint8_t> owner_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace usd
