#pragma once
// Time offsets of sublayers and arcs: a time t in the inner layer is scale * t + offset outside.
#include "layer/value.hpp"

namespace usd {

struct TimeOffset {
  double offset = 0;
  double scale = 1;

  static TimeOffset of(const LayerOffset& o) { return {o.offset, o.scale}; }
  // This offset applied after `inner`.
  TimeOffset after(const TimeOffset& inner) const {
    return {scale * inner.offset + offset, scale * inner.scale};
  }
  // The inner time of an outer time.
  double inverse(double outer) const { return scale == 0 ? outer : (outer - offset) / scale; }
};

}  // namespace usd
