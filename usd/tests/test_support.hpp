#pragma once
#include <fstream>
#include <iterator>
#include <string>

namespace usd::test {

inline std::string fixturePath(const std::string& name) {
  return std::string(USD_FIXTURES) + "/" + name;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace usd::test
