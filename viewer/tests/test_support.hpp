/*
 * Shared helpers that turn in-memory files into a scene or an error text, so that tests need no
 * files on disk.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/file_list.hpp"
#include "model/model_error.hpp"
#include "model/model_reader.hpp"
#include "model_builders.hpp"
#include "scene/scene.hpp"

namespace viewer::testkit {

inline FileList filesOf(std::vector<std::pair<std::string, Bytes>> files) {
  FileList list;
  for (auto& [name, bytes] : files) list.add(name, std::move(bytes));
  return list;
}

// The first file is the main model, so the list must not be empty. Its name is copied before the
// list is moved from.
inline Scene load(std::vector<std::pair<std::string, Bytes>> files) {
  std::string main = files.front().first;
  return readModel(filesOf(std::move(files)), main);
}

// The ModelError text of loading these files, or "" when they load.
inline std::string loadError(std::vector<std::pair<std::string, Bytes>> files) {
  try {
    load(std::move(files));
    return "";
  } catch (const ModelError& error) {
    return error.what();
  }
}

// An empty box gives a zero size instead of max minus min.
inline Vec3 sizeOf(const SceneFacts& facts) {
  return facts.box.empty() ? Vec3{} : facts.box.max - facts.box.min;
}

}  // namespace viewer::testkit
