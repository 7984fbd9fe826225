// Writes the fuzz targets' seed files, one folder per reader, from the test builders:
//   viewer-seeds <folder>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "model_builders.hpp"

namespace fs = std::filesystem;
using namespace viewer::testkit;

namespace {

// Creates missing parent folders first, because an ofstream doesn't make them; the root and each
// reader's folder therefore need not exist beforehand. An existing file of the same name is
// replaced.
void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps newline bytes untranslated on Windows. The stream is a temporary, so it is
  // flushed and closed at the end of this statement.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name, so 2 means exactly one argument; otherwise nothing is written.
  if (argc != 2) {
    std::cerr << "usage: viewer-seeds <folder>\n";
    return 2;
  }
  fs::path root = argv[1];
  auto cube = cubeTriangles();
  write(root / "stl/binary.stl", binaryStl(cube));
  // ASCII STL also opens with "solid", so this seed reaches the case where the first word alone
  // can't tell the formats apart.
  write(root / "stl/solid_binary.stl", binaryStl(cube, "solid but binary"));
  write(root / "stl/ascii.stl", bytesOf(asciiStl(cube)));
  std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 2, 3}, {-1, 0.5f, 2}};
  // One 0xRRGGBB value per point, matched by index: the point (1, 2, 3) is green.
  std::vector<uint32_t> colors = {0xff0000, 0x00ff00, 0x0000ff};
  write(root / "pcd/ascii.pcd", bytesOf(asciiPcd(points, colors)));
  write(root / "pcd/binary.pcd", binaryPcd(points, colors));
  write(root / "pcd/compressed.pcd", compressedPcd(points, colors));
  // The OBJ fuzz target reads what follows a line "#mtl" as the library m.mtl.
  write(root / "obj/quad.obj",
        bytesOf("mtllib m.mtl\nv 0 0 0 1 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
                "usemtl red\nf 1/1/1 2/2/1 3/2/1 4/1/1\nf -1 -2 -3\nl 1 2 3\np 4\n"
                "#mtl\nnewmtl red\nKd 1 0 0\nKe 0 0 0\nd 0.5\nNs 10\nPr 0.3\n"));
  write(root / "threemf/cube.3mf", threeMf(threeMfModel(cube)));
  // The build places object 2, whose component moves object 1 by 5 along z, so vertex (1, 0, 0)
  // lands at (1, 0, 5). The first triangle falls back to the object's pid 5, red; the second
  // overrides it with colour group 6, a green with alpha AA.
  write(
      root / "threemf/colored.3mf",
      threeMf(
          R"(<model xmlns:m="m"><resources><basematerials id="5"><base displaycolor="#FF0000"/></basematerials>)"
          R"(<m:colorgroup id="6"><m:color color="#00FF00AA"/></m:colorgroup><object id="1" pid="5" pindex="0"><mesh>)"
          R"(<vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/></vertices>)"
          R"(<triangles><triangle v1="0" v2="1" v3="2"/><triangle v1="0" v2="2" v3="1" pid="6" p1="0"/></triangles>)"
          R"(</mesh></object><object id="2"><components><component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 5"/>)"
          R"(</components></object></resources><build><item objectid="2"/></build></model>)"));
  // An empty buffer URI embeds the buffer in the JSON, so the seed needs no companion file.
  write(root / "gltf/cube.gltf", bytesOf(gltfCube("").json));
  write(root / "gltf/textured.gltf",
        bytesOf(gltfCube("",
                         "data:image/"
                         "png;base64,"
                         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX"
                         "8jx0gAAAABJRU5ErkJggg==")
                    .json));
  write(root / "gltf/cube.glb", glbCube());
  // Unequal sides make a swap of width and height visible.
  write(root / "image/red.png", png(4, 3));
  write(root / "image/grey.jpg", jpeg(8, 8));
  return 0;
}
