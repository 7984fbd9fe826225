#pragma once
// A small streaming JSON writer; numbers that are not finite are written as null.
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
