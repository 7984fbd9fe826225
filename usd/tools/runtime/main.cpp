// The USD runtime: a resident helper of the agent that answers one JSON request per line on its
// input with one JSON line on its output, keeping recently composed scenes between requests.
#include <iostream>
#include <string>

#include "requests.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  usd::runtime::Requests requests;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << requests.answer(line) << '\n' << std::flush;
  }
  return 0;
}
