#pragma once
// The loader: the layers added so far (files, and files inside added packages), the layers
// marked unavailable, and which further layers each added layer names.
#include <map>
#include <memory>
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
  bool has(std::string_view location);
  void markUnavailable(std::string_view location);
  bool isUnavailable(std::string_view location) const;
  // A layer by location; files inside an added package are read on first use. Null when the
  // layer is not there (or not readable: see packagedError).
  std::shared_ptr<const Layer> layer(std::string_view location);
  // Why a layer inside a package could not be read, or "".
  std::string packagedError(std::string_view location) const;
  // A package by location (outermost or nested); null when not added.
  std::shared_ptr<const Package> package(std::string_view location);

 private:
  std::shared_ptr<const Layer> readPackaged(const std::string& location);
  std::shared_ptr<const Layer> readPackageRoot(const std::string& location,
                                               std::shared_ptr<const Package> package);
  void discover(const std::string& anchor, const Layer& layer, std::vector<std::string>& out);

  std::map<std::string, std::shared_ptr<const Layer>, std::less<>> layers_;
  std::map<std::string, std::shared_ptr<const Package>, std::less<>> packages_;
  std::map<std::string, std::string, std::less<>> packagedErrors_;
  std::set<std::string, std::less<>> unavailable_;
};

}  // namespace usd
