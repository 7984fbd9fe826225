// STL in its binary form (a header, a triangle count, 50 bytes a triangle) and its ASCII form
// ("solid … facet normal … outer loop, three vertex lines, endloop endfacet … endsolid").
#include <string>

#include "formats/readers.hpp"
#include "model/model_error.hpp"
#include "model/text_cursor.hpp"
#include "scene/weld.hpp"

namespace viewer {

namespace {

constexpr size_t kHeaderSize = 84;
constexpr size_t kTriangleSize = 50;

// Binary files may begin with "solid" too; those whose size matches their count exactly are taken
// as binary.
bool isBinary(ByteView bytes) {
  if (!startsWith(bytes, "solid")) return true;
  if (bytes.size() < kHeaderSize) return false;
  uint64_t count = readLittle<uint32_t>(bytes.data() + 80);
  return bytes.size() == kHeaderSize + kTriangleSize * count;
}

// Welded straight from the file's records, without a soup in between.
std::vector<Mesh> readBinary(ByteView bytes) {
  if (bytes.size() < kHeaderSize) throw ModelError("the STL file is too short for its header");
  uint64_t count = readLittle<uint32_t>(bytes.data() + 80);
  if (count > (bytes.size() - kHeaderSize) / kTriangleSize)
    throw ModelError("the STL file is shorter than its " + std::to_string(count) + " triangles");
  Welder welder(false, false, false, -1);
  float corners[9];
  const float* pointers[3] = {corners, corners + 3, corners + 6};
  const uint8_t* in = bytes.data() + kHeaderSize;
  for (uint64_t i = 0; i < count; ++i, in += kTriangleSize) {
    std::memcpy(corners, in + 12, 36);  // the three vertices after the facet normal
    welder.addTriangle(pointers);
  }
  return welder.finish();
}

[[noreturn]] void asciiFault(const TextCursor& cursor, const char* what) {
  throw ModelError("error while parsing an ASCII STL file: " + std::string(what) + " on line " +
                   std::to_string(cursor.lineNumber()));
}

void expectWord(TextCursor& cursor, std::string_view word) {
  if (cursor.nextWord() != word)
    asciiFault(cursor, ("expected \"" + std::string(word) + "\"").c_str());
}

Mesh readAscii(ByteView bytes) {
  TextCursor cursor(asText(bytes));
  Mesh mesh;
  bool inSolid = false;
  for (std::string_view word = cursor.nextWord(); !word.empty(); word = cursor.nextWord()) {
    if (word == "solid" && !inSolid) {
      cursor.restOfLine();  // the solid's name
      inSolid = true;
    } else if (word == "endsolid" && inSolid) {
      cursor.restOfLine();
      inSolid = false;
    } else if (word == "facet" && inSolid) {
      expectWord(cursor, "normal");
      for (int i = 0; i < 3; ++i) {
        float ignored;
        if (!parseFloat(cursor.nextWord(), ignored)) asciiFault(cursor, "a bad facet normal");
      }
      expectWord(cursor, "outer");
      expectWord(cursor, "loop");
      for (int v = 0; v < 3; ++v) {
        expectWord(cursor, "vertex");
        for (int i = 0; i < 3; ++i) {
          float value;
          if (!parseFloat(cursor.nextWord(), value)) asciiFault(cursor, "a bad vertex");
          mesh.positions.push_back(value);
        }
      }
      expectWord(cursor, "endloop");
      expectWord(cursor, "endfacet");
    } else {
      asciiFault(cursor, ("unexpected \"" + std::string(word.substr(0, 40)) + "\"").c_str());
    }
  }
  if (inSolid) asciiFault(cursor, "a solid without \"endsolid\"");
  return mesh;
}

}  // namespace

Scene readStl(ByteView bytes) {
  Scene scene;
  if (isBinary(bytes)) {
    for (Mesh& mesh : readBinary(bytes)) scene.addMesh(std::move(mesh));
  } else {
    scene.addMesh(readAscii(bytes));
  }
  return scene;
}

}  // namespace viewer
