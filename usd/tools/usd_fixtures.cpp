// Makes and inspects the module's test fixtures:
//   usd-fixtures crate <in.usda> <out.usdc>         the binary form of a text layer
//   usd-fixtures zip <out.usdz> <name>=<file>...     a package of stored entries, in order
//   usd-fixtures dump <file>                         the layer as JSON (a package: its root layer)
//   usd-fixtures time <file> <runs>                  milliseconds of the fastest of <runs> reads
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "crate_writer.hpp"
#include "formats/text/text_reader.hpp"
#include "layer/dump.hpp"
#include "load/loader.hpp"
#include "load/resolver.hpp"
#include "zip_writer.hpp"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "crate" && argc == 4) {
      usd::Layer layer = usd::readTextLayer(readFile(argv[2]), argv[2]);
      writeFile(argv[3], usd::tools::writeCrateLayer(layer));
      return 0;
    }
    if (command == "zip" && argc >= 4) {
      std::vector<usd::tools::ZipEntry> entries;
      for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) throw std::runtime_error("expected <name>=<file>: " + arg);
        entries.push_back({arg.substr(0, eq), readFile(arg.substr(eq + 1))});
      }
      writeFile(argv[2], usd::tools::writeZip(entries));
      return 0;
    }
    if (command == "dump" && argc == 3) {
      std::string location = std::string("local://") + argv[2];
      usd::Loader loader;
      auto result = loader.addLayer(location, usd::Bytes::copyOf(readFile(argv[2])));
      if (!result.ok()) throw std::runtime_error(result.error());
      std::cout << usd::dumpLayerJson(*loader.layer(location)) << "\n";
      return 0;
    }
    if (command == "time" && argc == 4) {
      std::string bytes = readFile(argv[2]);
      std::string location = std::string("local://") + argv[2];
      double best = 1e300;
      for (int run = 0, runs = std::stoi(argv[3]); run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        usd::Loader loader;
        auto result = loader.addLayer(location, usd::Bytes::copyOf(bytes));
        if (!result.ok()) throw std::runtime_error(result.error());
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
      }
      std::cout << best << "\n";
      return 0;
    }
    std::cerr << "usage: usd-fixtures crate <in.usda> <out.usdc> | zip <out.usdz> <name>=<file>... "
                 "| dump <file> | time <file> <runs>\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "usd-fixtures: " << e.what() << "\n";
    return 1;
  }
}
