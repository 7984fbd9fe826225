#pragma once
// IEEE 754 half precision conversions (round to nearest even).
#include <cstdint>

namespace usd {

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);
// A float rounded to the nearest half-precision value.
inline float roundToHalf(float f) { return halfToFloat(floatToHalf(f)); }

}  // namespace usd
