#pragma once
// Writes layers of `over`s in the text form: what an edit layer holds (sublayers, attribute
// defaults and samples, variant selections) and nothing more.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace usd::runtime {

struct AttributeOpinion {
  std::string typeName;  // such as "double3", "token", "quatf" or "token[]"
  bool uniform = false;
  std::optional<nlohmann::json> value;       // the default
  std::map<double, nlohmann::json> samples;  // by time
};

struct PrimOver {
  std::map<std::string, std::string> variantSelections;
  std::map<std::string, AttributeOpinion> attributes;
};

// Layer metadata that sets the scene's axis, units and timing. A scene takes it from its root
// layer alone, so a layer over another repeats it.
inline constexpr const char* kStageFields[] = {
    "upAxis",          "metersPerUnit", "kilogramsPerUnit", "timeCodesPerSecond",
    "framesPerSecond", "startTimeCode", "endTimeCode"};

struct OverLayer {
  std::map<std::string, nlohmann::json> metadata;  // a text or a number, by field
  std::vector<std::string> sublayers;
  std::map<std::string, PrimOver> prims;  // by prim path
};

// A text as the text form quotes it, control characters escaped.
std::string quoted(const std::string& text);

// Throws RequestError 400 when a value does not fit its type.
std::string writeUsda(const OverLayer& layer);

}  // namespace usd::runtime
