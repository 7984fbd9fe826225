#pragma once
// Runs one reader on fuzz input. Readers may only fail with a ModelError (or, from inside a
// library, another standard exception turned into text at the binding); anything else — a crash,
// a sanitizer report, an allocation past the fuzzer's limit — is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "model/bytes.hpp"
#include "model/file_list.hpp"
#include "model/model_error.hpp"
#include "scene/scene.hpp"

template <class Read>
int fuzzReader(Read read) {
  try {
    viewer::Scene scene = read();
    viewer::sceneFacts(scene);
  } catch (const std::exception&) {
  }
  return 0;
}
