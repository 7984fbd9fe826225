#pragma once
// The loader: the layers added so far (files, and files inside added packages), the layers
// marked unavailable, and which further layers each added layer names.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/usdz/package.hpp"
#include "io/bytes.hpp"
#include "io/errors.hpp"
#include "layer/layer.hpp"

namespace usd {

class Loader {
 public:
  // Reads the layer and answers the files it names (resolved against its location) that are
  // still to be fetched; layers inside the same package are read here and not answered.
  Result<std::vector<std::string>> addLayer(const std::string& location, Bytes bytes);
  // True for an added layer, and for a layer inside an added package; false for the package's
  // other files.
  bool has(std::string_view location);
  void markUnavailable(std::string_view location);
  bool isUnavailable(std::string_view location) const;
  // A layer by location; files inside an added package are read on first use. Null when the
  // layer is not there (or not readable: see packagedError).
  std::shared_ptr<const Layer> layer(std::string_view location);
  // Why a layer inside a package could not be read, or "".
  std::string packagedError(std::string_view location) const;
  // A package by location (outermost or nested); null when not added. Throws ReadError when a
  // nested package cannot be opened.
  std::shared_ptr<const Package> package(std::string_view location);

 private:
  // A layer with the location its asset paths resolve against: for a package, its root layer's
  // own place inside the package.
  struct AnchoredLayer {
    std::string anchor;
    std::shared_ptr<const Layer> layer;
  };
  std::optional<AnchoredLayer> readPackaged(const std::string& location);
  AnchoredLayer readPackageRoot(const std::string& location,
                                std::shared_ptr<const Package> package);
  void discover(const AnchoredLayer& added, std::vector<std::string>& out);

  std::map<std::string, std::shared_ptr<const Layer>, std::less<>> layers_;
  // Null for an entry that its package does not hold, so that asking again costs nothing.
  std::map<std::string, std::shared_ptr<const Package>, std::less<>> packages_;
  std::map<std::string, std::string, std::less<>> packageErrors_;
  std::map<std::string, std::string, std::less<>> packagedErrors_;
  std::set<std::string, std::less<>> unavailable_;
};

}  // namespace usd
