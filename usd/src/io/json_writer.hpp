#pragma once
// A small streaming JSON writer; numbers that are not finite are written as null.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace usd {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);
  JsonWriter& string(std::string_view s);
  JsonWriter& number(double d);
  JsonWriter& integer(int64_t i);
  JsonWriter& unsignedInteger(uint64_t u);
  JsonWriter& boolean(bool b);
  JsonWriter& null();
  // An array of numbers, written in one go (long lists of them are most of a large text).
  JsonWriter& numbers(const double* values, size_t count);
  // Room for a text of about this many bytes.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
};

void appendJsonString(std::string& out, std::string_view s);

}  // namespace usd
