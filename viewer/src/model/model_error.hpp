#pragma once
// How a model fails to load: the text is what the viewer's caller receives, word for word.
#include <stdexcept>

namespace viewer {

struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace viewer
