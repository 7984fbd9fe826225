/*
 * Builds small model files, archives and images in memory, as input for the readers. Shapes start
 * as a list of triangles from cubeTriangles or as a list of points, and each builder writes them
 * out in one format. Binary formats are assembled field by field with put, so the order of the
 * calls is the file layout. zip is the base of the 3MF packages and gltfCube the base of glbCube.
 * Several builders accept false or broken values, so that tests can produce files a reader must
 * refuse.
 */
#include "model_builders.hpp"

#include <cstring>
#include <sstream>

#include "zlib.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace viewer::testkit {

namespace {

// Appends the value's bytes in the host's order, so the little-endian formats rely on a
// little-endian host. Callers name T explicitly because it sets the field width: a bare 0 would be
// written as an int, not as two bytes.
template <class T>
void put(Bytes& out, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Reinterprets the bits and does not convert the number: 0x0000ff becomes about 3.57e-43, not 255.
// This is how a PCD file carries a colour in a float column.
float packedRgb(uint32_t color) {
  float value;
  std::memcpy(&value, &color, 4);
  return value;
}

// The colour column appears in FIELDS, SIZE, TYPE and COUNT together, since those lines must have
// equally many entries. The point data follows directly after the final newline.
std::string pcdHeader(size_t points, bool colors, const char* data) {
  std::ostringstream out;
  out << "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n"
      << "FIELDS x y z" << (colors ? " rgb" : "") << "\nSIZE 4 4 4" << (colors ? " 4" : "")
      << "\nTYPE F F F" << (colors ? " F" : "") << "\nCOUNT 1 1 1" << (colors ? " 1" : "")
      << "\nWIDTH " << points << "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " << points
      << "\nDATA " << data << "\n";
  return out.str();
}

Bytes deflateRaw(const Bytes& data) {
  z_stream stream{};
  // The negative window size selects a raw deflate stream without zlib header and trailer, which
  // is what a zip entry holds.
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream. With that much room a single deflate call with
  // Z_FINISH can complete, and total_out then gives the real size.
  Bytes out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The image writer may call this several times for one image, so it appends to the Bytes behind
// context.
void writeTo(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

}  // namespace

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Corners are 0 or 1 on each axis, scaled by size and then moved by origin. The faces come in the
// order -z, +z, -y, +y, -x, +x, two triangles each; gltfCube relies on both the order and the
// pairing.
std::vector<Triangle> cubeTriangles(float size, std::array<float, 3> origin) {
  // Each face as two triangles, counter-clockwise seen from outside.
  static const int faces[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
  };
  std::vector<Triangle> out;
  for (const auto& face : faces) {
    auto corner = [&](int i, Triangle& t, int slot) {
      for (int axis = 0; axis < 3; ++axis) t[slot * 3 + axis] = origin[axis] + face[i][axis] * size;
    };
    Triangle a, b;
    // The face is split along the diagonal from corner 0 to corner 2: triangles 0 1 2 and 0 2 3
    // keep its winding.
    corner(0, a, 0), corner(1, a, 1), corner(2, a, 2);
    corner(0, b, 0), corner(2, b, 1), corner(3, b, 2);
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

// Writes 80 header bytes, a 4-byte count, then 50 bytes for each triangle: 12 for a zero normal,
// 36 for the corners and 2 for the attribute field. Twelve triangles make 684 bytes. A shorter
// header is padded with spaces and a longer one cut.
Bytes binaryStl(const std::vector<Triangle>& triangles, const std::string& header) {
  Bytes out(80, ' ');
  std::memcpy(out.data(), header.data(), std::min<size_t>(header.size(), 80));
  put<uint32_t>(out, static_cast<uint32_t>(triangles.size()));
  out.reserve(84 + triangles.size() * 50);
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 3; ++i) put<float>(out, 0);
    for (float v : t) put<float>(out, v);
    put<uint16_t>(out, 0);
  }
  return out;
}

std::string asciiStl(const std::vector<Triangle>& triangles) {
  std::ostringstream out;
  out << "solid test\n";
  for (const Triangle& t : triangles) {
    out << "  facet normal 0 0 0\n    outer loop\n";
    for (int v = 0; v < 3; ++v)
      out << "      vertex " << t[v * 3] << " " << t[v * 3 + 1] << " " << t[v * 3 + 2] << "\n";
    out << "    endloop\n  endfacet\n";
  }
  out << "endsolid test\n";
  return out.str();
}

// Colours must be empty or have one entry for each point, as they are read by the point's index.
std::string asciiPcd(const std::vector<std::array<float, 3>>& points,
                     const std::vector<uint32_t>& colors) {
  std::ostringstream out;
  out << pcdHeader(points.size(), !colors.empty(), "ascii");
  // Nine significant digits bring a float back exactly. With the default six, the bits of a packed
  // colour could change.
  out.precision(9);
  for (size_t i = 0; i < points.size(); ++i) {
    out << points[i][0] << " " << points[i][1] << " " << points[i][2];
    if (!colors.empty()) out << " " << packedRgb(colors[i]);
    out << "\n";
  }
  return out.str();
}

Bytes binaryPcd(const std::vector<std::array<float, 3>>& points,
                const std::vector<uint32_t>& colors) {
  Bytes out = bytesOf(pcdHeader(points.size(), !colors.empty(), "binary"));
  for (size_t i = 0; i < points.size(); ++i) {
    for (float v : points[i]) put<float>(out, v);
    // The header declares a float here; writing the integer stores the same four bytes as
    // packedRgb would.
    if (!colors.empty()) put<uint32_t>(out, colors[i]);
  }
  return out;
}

// The compressed form groups values by field and not by point: all x, all y, all z, then all
// colours. Three coloured points give 48 bytes before compression.
Bytes compressedPcd(const std::vector<std::array<float, 3>>& points,
                    const std::vector<uint32_t>& colors) {
  Bytes fields;
  for (int axis = 0; axis < 3; ++axis)
    for (const auto& p : points) put<float>(fields, p[axis]);
  for (uint32_t color : colors) put<uint32_t>(fields, color);
  Bytes packed = lzfCompress(fields);
  Bytes out = bytesOf(pcdHeader(points.size(), !colors.empty(), "binary_compressed"));
  // The compressed size comes first and the uncompressed size second.
  put<uint32_t>(out, static_cast<uint32_t>(packed.size()));
  put<uint32_t>(out, static_cast<uint32_t>(fields.size()));
  append(out, packed);
  return out;
}

// A simple LZF packer that knows two kinds of chunk: literals, and repeats of the previous byte.
// The first chunk is a literal, as nothing precedes it. A literal takes up to 32 bytes even if a
// run begins inside it, which costs some compression but stays valid.
Bytes lzfCompress(const Bytes& data) {
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    // A run of at least three copies of the previous byte becomes a back reference of distance 1.
    size_t run = 0;
    while (i > 0 && i + run < data.size() && data[i + run] == data[i - 1] && run < 264) ++run;
    if (run >= 3) {
      // The stored length is the run minus 2. Up to 6 it fits the top three bits; from 7 on those
      // bits hold 7 and an extra byte holds the rest. A run of 5 gives 0x60, 0 and a run of 20
      // gives 0xe0, 11, 0. The cap of 264 makes that extra byte at most 255.
      size_t length = run - 2;
      if (length < 7) {
        out.push_back(static_cast<uint8_t>(length << 5));
      } else {
        out.push_back(static_cast<uint8_t>(7 << 5));
        out.push_back(static_cast<uint8_t>(length - 7));
      }
      out.push_back(0);  // distance 1
      i += run;
      continue;
    }
    size_t literal = std::min<size_t>(32, data.size() - i);
    // Control bytes 0 to 31 mean a literal of one byte more than their value.
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), data.begin() + i, data.begin() + i + literal);
    i += literal;
  }
  return out;
}

// Writes a local header, name and data for each entry while collecting the central directory on
// the side, then appends the directory and the end record. For one stored entry "a.txt" of 4 bytes
// the directory starts at 30 + 5 + 4 = 39 and takes 46 + 5 bytes.
Bytes zip(const std::vector<ZipEntry>& entries) {
  Bytes out, directory;
  for (const ZipEntry& entry : entries) {
    Bytes stored = entry.deflate ? deflateRaw(entry.data) : entry.data;
    // The checksum covers the uncompressed data, whichever method is used.
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, entry.data.data(), static_cast<uInt>(entry.data.size())));
    // A declaredSize of zero or more replaces the true uncompressed size in both headers, while
    // the compressed size stays true. A negative one means the real size.
    uint32_t size = entry.declaredSize >= 0 ? static_cast<uint32_t>(entry.declaredSize)
                                            : static_cast<uint32_t>(entry.data.size());
    // Only the flag is set; the data itself is not encrypted.
    uint16_t flags = entry.encrypted ? 1 : 0;
    uint16_t method = entry.deflate ? 8 : 0;
    // Must be taken before the local header is written, because the directory entry points to the
    // start of that header.
    uint32_t offset = static_cast<uint32_t>(out.size());
    put<uint32_t>(out, 0x04034b50);
    put<uint16_t>(out, 20), put<uint16_t>(out, flags), put<uint16_t>(out, method);
    put<uint32_t>(out, 0), put<uint32_t>(out, crc);
    put<uint32_t>(out, static_cast<uint32_t>(stored.size())), put<uint32_t>(out, size);
    put<uint16_t>(out, static_cast<uint16_t>(entry.name.size())), put<uint16_t>(out, 0);
    append(out, bytesOf(entry.name));
    append(out, stored);
    put<uint32_t>(directory, 0x02014b50);
    put<uint16_t>(directory, 20), put<uint16_t>(directory, 20);
    put<uint16_t>(directory, flags), put<uint16_t>(directory, method);
    put<uint32_t>(directory, 0), put<uint32_t>(directory, crc);
    put<uint32_t>(directory, static_cast<uint32_t>(stored.size())), put<uint32_t>(directory, size);
    put<uint16_t>(directory, static_cast<uint16_t>(entry.name.size()));
    put<uint16_t>(directory, 0), put<uint16_t>(directory, 0), put<uint16_t>(directory, 0);
    put<uint16_t>(directory, 0), put<uint32_t>(directory, 0), put<uint32_t>(directory, offset);
    append(directory, bytesOf(entry.name));
  }
  // Read before the directory is appended, since the end record needs the offset where it begins.
  uint32_t directoryAt = static_cast<uint32_t>(out.size());
  append(out, directory);
  put<uint32_t>(out, 0x06054b50);
  put<uint16_t>(out, 0), put<uint16_t>(out, 0);
  put<uint16_t>(out, static_cast<uint16_t>(entries.size()));
  put<uint16_t>(out, static_cast<uint16_t>(entries.size()));
  put<uint32_t>(out, static_cast<uint32_t>(directory.size())), put<uint32_t>(out, directoryAt);
  put<uint16_t>(out, 0);
  return out;
}

// Wraps the model XML in a package with the content types and the relationship that names the main
// part. The XML is stored as given, so it may be broken on purpose. Extra parts follow the three
// fixed entries.
Bytes threeMf(const std::string& modelXml, const std::vector<ZipEntry>& parts) {
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml",
       bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
               "xmlns=\"http://schemas.openxmlformats.org/"
               "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
               "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
               "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>")},
      {"_rels/.rels",
       bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
               "openxmlformats.org/package/2006/relationships\"><Relationship Target=\"/3D/3dmodel."
               "model\" Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/"
               "3dmodel\"/></Relationships>")},
      {"3D/3dmodel.model", bytesOf(modelXml)},
  };
  entries.insert(entries.end(), parts.begin(), parts.end());
  return zip(entries);
}

// Vertices are not shared: triangle i uses 3i, 3i + 1 and 3i + 2, so a cube has 36 of them. The
// single object is placed once, without a transform.
std::string threeMfModel(const std::vector<Triangle>& triangles) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
         "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n<resources>\n"
         "<object id=\"1\" type=\"model\"><mesh><vertices>\n";
  for (const Triangle& t : triangles)
    for (int v = 0; v < 3; ++v)
      out << "<vertex x=\"" << t[v * 3] << "\" y=\"" << t[v * 3 + 1] << "\" z=\"" << t[v * 3 + 2]
          << "\"/>\n";
  out << "</vertices><triangles>\n";
  for (size_t i = 0; i < triangles.size(); ++i)
    out << "<triangle v1=\"" << i * 3 << "\" v2=\"" << i * 3 + 1 << "\" v3=\"" << i * 3 + 2
        << "\"/>\n";
  out << "</triangles></mesh></object>\n</resources>\n<build><item "
         "objectid=\"1\"/></build>\n</model>\n";
  return out.str();
}

namespace {

// Turns three bytes into four digits. Missing bytes at the end count as zero bits and their digits
// become "=", so the single byte "M" gives "TQ==".
std::string base64(const Bytes& data) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t chunk = uint32_t(data[i]) << 16;
    if (i + 1 < data.size()) chunk |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < data.size()) chunk |= data[i + 2];
    out += digits[(chunk >> 18) & 63];
    out += digits[(chunk >> 12) & 63];
    out += i + 1 < data.size() ? digits[(chunk >> 6) & 63] : '=';
    out += i + 2 < data.size() ? digits[chunk & 63] : '=';
  }
  return out;
}

}  // namespace

// The buffer holds 288 bytes of positions, 288 of normals, 192 of texture coordinates and 72 of
// indices, 840 in all. The floats come before the 16-bit indices, which keeps their offsets
// multiples of 4. An empty bufferUri embeds the buffer in the JSON; otherwise the caller has to
// supply the returned buffer under that name.
GltfFiles gltfCube(const std::string& bufferUri, const std::string& imageUri) {
  // 24 vertices (4 a face) with normals and texture coordinates, then 36 indices.
  Bytes buffer;
  std::vector<Triangle> triangles = cubeTriangles();
  for (size_t face = 0; face < 6; ++face) {
    const Triangle& a = triangles[face * 2];
    const Triangle& b = triangles[face * 2 + 1];
    // The first triangle holds corners 0, 1 and 2 of the face; corner 3 is the last one of the
    // second triangle.
    float corners[4][3] = {
        {a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]}, {b[6], b[7], b[8]}};
    for (auto& c : corners)
      for (float v : c) put<float>(buffer, v);
  }
  size_t normalsAt = buffer.size();
  static const float normals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                      {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  for (const auto& n : normals)
    for (int k = 0; k < 4; ++k)
      for (float v : n) put<float>(buffer, v);
  size_t uvAt = buffer.size();
  for (int face = 0; face < 6; ++face)
    for (float v : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f}) put<float>(buffer, v);
  size_t indicesAt = buffer.size();
  // Each face owns four vertices in a row, so face 2 gets 8 9 10 8 10 11.
  for (uint16_t face = 0; face < 6; ++face)
    for (uint16_t k : {0, 1, 2, 0, 2, 3})
      put<uint16_t>(buffer, static_cast<uint16_t>(face * 4 + k));
  std::string uri =
      bufferUri.empty() ? "data:application/octet-stream;base64," + base64(buffer) : bufferUri;
  std::ostringstream json;
  // The offsets and lengths follow from the positions noted while filling the buffer, but the
  // counts 24 and 36, the 72 bytes and the bounds are fixed text and must change with the
  // geometry.
  json
      << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
      << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3)"
      << (imageUri.empty() ? "" : R"(,"material":0)") << "}]}],"
      << R"("buffers":[{"byteLength":)" << buffer.size() << R"(,"uri":")" << uri << R"("}],)"
      << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << normalsAt << "},"
      << R"({"buffer":0,"byteOffset":)" << normalsAt << R"(,"byteLength":)" << uvAt - normalsAt
      << "},"
      << R"({"buffer":0,"byteOffset":)" << uvAt << R"(,"byteLength":)" << indicesAt - uvAt << "},"
      << R"({"buffer":0,"byteOffset":)" << indicesAt << R"(,"byteLength":72}],)"
      << R"("accessors":[{"bufferView":0,"componentType":5126,"count":24,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},)"
      << R"({"bufferView":1,"componentType":5126,"count":24,"type":"VEC3"},)"
      << R"({"bufferView":2,"componentType":5126,"count":24,"type":"VEC2"},)"
      << R"({"bufferView":3,"componentType":5123,"count":36,"type":"SCALAR"}])";
  // Uses the same condition as the primitive's material entry above, so that index 0 refers to a
  // material that exists.
  if (!imageUri.empty()) {
    json
        << R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":0}}],)"
        << R"("textures":[{"source":0}],"images":[{"uri":")" << imageUri << R"("}])";
  }
  json << "}";
  return {json.str(), buffer};
}

Bytes glbCube() {
  // A non-empty URI avoids the base64 text and leaves a short, known string to remove.
  GltfFiles files = gltfCube("x");
  // The buffer moves into the binary chunk: drop its URI.
  std::string json = files.json;
  // The searched text is exactly 10 characters long. Both chunks are then padded to multiples of
  // 4, the JSON with spaces so that it still parses and the binary with zeros.
  json.replace(json.find(R"(,"uri":"x")"), 10, "");
  while (json.size() % 4) json += ' ';
  Bytes bin = files.buffer;
  while (bin.size() % 4) bin.push_back(0);
  Bytes out;
  put<uint32_t>(out, 0x46546C67), put<uint32_t>(out, 2);
  // The total counts the 12-byte file header, and an 8-byte header before each of the two padded
  // chunks.
  put<uint32_t>(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put<uint32_t>(out, static_cast<uint32_t>(json.size())), put<uint32_t>(out, 0x4E4F534A);
  append(out, bytesOf(json));
  put<uint32_t>(out, static_cast<uint32_t>(bin.size())), put<uint32_t>(out, 0x004E4942);
  append(out, bin);
  return out;
}

// Fills the image with one RGBA colour. The last argument of the writer is the row stride, four
// bytes for each pixel.
Bytes png(uint32_t width, uint32_t height, std::array<uint8_t, 4> color) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(), color.begin(), color.end());
  Bytes out;
  stbi_write_png_to_func(writeTo, &out, int(width), int(height), 4, pixels.data(), int(width * 4));
  return out;
}

Bytes jpeg(uint32_t width, uint32_t height) {
  // Widening to size_t first keeps the product from wrapping at 32 bits. All three channels are
  // 200, an even grey.
  std::vector<uint8_t> pixels(size_t(width) * height * 3, 200);
  Bytes out;
  stbi_write_jpg_to_func(writeTo, &out, int(width), int(height), 3, pixels.data(), 90);
  return out;
}

}  // namespace viewer::testkit
