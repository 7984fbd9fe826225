// Makes and inspects the module's test fixtures:
//   usd-fixtures crate <in.usda> <out.usdc>         the binary form of a text layer
//   usd-fixtures zip <out.usdz> <name>=<file>...     a package of stored entries, in order
//   usd-fixtures dump <file>                         the layer as JSON (a package: its root layer)
//   usd-fixtures time <file> <runs>                  milliseconds of the fastest of <runs> reads:
//                                                    as the module meets a file, then the read
//                                                    alone
//   usd-fixtures shape <name> <size> <out>           a layer of one of the shapes in shapes.hpp
#include <malloc.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "crate_writer.hpp"
#include "formats/text/text_reader.hpp"
#include "layer/dump.hpp"
#include "load/loader.hpp"
#include "load/resolver.hpp"
#include "shapes.hpp"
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
      int runs = std::stoi(argv[3]);
      // Milliseconds of one addLayer; the loader is freed after the clock stops.
      auto timed = [&](const std::function<usd::Bytes()>& bytesToRead) {
        usd::Loader loader;
        auto start = std::chrono::steady_clock::now();
        auto result = loader.addLayer(location, bytesToRead());
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!result.ok()) throw std::runtime_error(result.error());
        return took.count();
      };
      // As the module meets a file: its bytes copied in, and every large block fresh from the
      // system, so that its page faults count.
      double whole = 1e300;
      for (int run = 0; run < runs; ++run)
        whole = std::min(whole, timed([&] { return usd::Bytes::copyOf(bytes); }));
      // The read alone: the bytes in place, and the allocator keeping the pages of earlier runs.
      mallopt(M_MMAP_MAX, 0);
      mallopt(M_TRIM_THRESHOLD, INT_MAX);
      usd::Bytes inPlace = usd::Bytes::copyOf(bytes);
      timed([&] { return inPlace; });
      double read = 1e300;
      for (int run = 0; run < runs; ++run) read = std::min(read, timed([&] { return inPlace; }));
      std::cout << whole << " " << read << "\n";
      return 0;
    }
    if (command == "shape" && argc == 5) {
      namespace shapes = usd::tools::shapes;
      using Text = std::function<std::string(size_t)>;
      using Binary = std::function<usd::Layer(size_t)>;
      const std::map<std::string, Text> texts = {
          {"attributes", shapes::wideAttributes},
          {"sublayers", shapes::manySublayers},
          {"metadata", shapes::manyMetadata},
          {"dictionary", shapes::descendingDictionary},
          {"nested-prims", shapes::nestedPrims},
          {"nested-dictionaries", shapes::nestedDictionaries},
          {"nested-variants", shapes::nestedVariants},
          {"nested-reference-data", shapes::nestedReferenceData},
          {"package", shapes::packagedSublayers},
      };
      const std::map<std::string, Binary> binaries = {
          {"deep-dictionary", shapes::nestedDictionaryLayer},
          {"deep-path", shapes::deepPathLayer},
      };
      size_t size = std::stoul(argv[3]);
      if (auto t = texts.find(argv[2]); t != texts.end()) {
        writeFile(argv[4], t->second(size));
        return 0;
      }
      if (auto b = binaries.find(argv[2]); b != binaries.end()) {
        writeFile(argv[4], usd::tools::writeCrateLayer(b->second(size)));
        return 0;
      }
      throw std::runtime_error(std::string("unknown shape ") + argv[2]);
    }
    std::cerr << "usage: usd-fixtures crate <in.usda> <out.usdc> | zip <out.usdz> <name>=<file>... "
                 "| dump <file> | time <file> <runs> | shape <name> <size> <out>\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "usd-fixtures: " << e.what() << "\n";
    return 1;
  }
}
