// PCD point clouds: a text header naming the fields, then the points as ASCII lines, as binary
// records, or as LZF-compressed field-major data (binary_compressed). Positions come from x, y and
// z, colours from rgb or rgba; points with a coordinate that is not a number are dropped, as
// unorganised clouds mark missing points that way.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "formats/lzf.hpp"
#include "formats/readers.hpp"
#include "model/model_error.hpp"
#include "model/text_cursor.hpp"

namespace viewer {

namespace {

// Puts the common prefix on every PCD error; being noreturn, it can end a branch that yields no
// value.
[[noreturn]] void pcdFault(const std::string& what) {
  throw ModelError("error while parsing a PCD file: " + what);
}

struct Field {
  std::string name;
  uint32_t size = 4;
  char type = 'F';
  uint32_t count = 1;
  uint64_t offset = 0;  // within a binary record
};

enum class Encoding { Ascii, Binary, BinaryCompressed };

// Everything the point readers need from the text header. recordSize, valuesPerPoint and the field
// offsets are worked out once the DATA line has been reached.
struct Header {
  std::vector<Field> fields;
  uint64_t width = 0, height = 1, points = 0;
  bool hasPoints = false;
  Encoding encoding = Encoding::Ascii;
  // Zero means that no DATA line was found, since the data can never start at the first byte.
  size_t dataOffset = 0;
  uint64_t recordSize = 0;  // bytes of one point in a binary record
  uint64_t valuesPerPoint = 0;
};

// Upper bounds that keep a header's products far from overflow; no real cloud comes near them.
constexpr uint64_t kMaxFields = 1024;
// 1024 fields of 2^20 eight-byte values make a record of 2^33 bytes, which fits easily in 64 bits.
constexpr uint64_t kMaxFieldCount = 1 << 20;

// Accepts unsigned whole numbers only; key just names the header line in the error.
uint64_t headerNumber(std::string_view word, const char* key) {
  uint64_t value;
  if (!parseUnsigned(word, value)) pcdFault(std::string("a bad ") + key + " value");
  return value;
}

// Collects the header lines, which may come in any order as long as DATA is last, then checks them
// against each other and derives the record layout. SIZE, TYPE and COUNT are held as words until
// then because they may precede FIELDS.
Header readHeader(ByteView bytes) {
  TextCursor cursor(asText(bytes));
  Header header;
  std::vector<std::string_view> sizes, types, counts;
  while (!cursor.atEnd()) {
    std::string_view key = cursor.nextWordOnLine();
    if (key.empty() || key.front() == '#') {
      cursor.restOfLine();
      continue;
    }
    std::vector<std::string_view> values;
    for (auto word = cursor.nextWordOnLine(); !word.empty(); word = cursor.nextWordOnLine()) {
      if (values.size() > kMaxFields) pcdFault("too many fields");
      values.push_back(word);
    }
    // Moves past the line end, so that after the DATA line the cursor's offset is the first byte
    // of the points.
    cursor.restOfLine();
    // Accepted but not used: the viewpoint is not applied to the positions.
    if (key == "VERSION" || key == "VIEWPOINT") continue;
    if (key == "FIELDS" || key == "COLUMNS") {
      for (auto name : values) header.fields.push_back({std::string(name)});
    } else if (key == "SIZE") {
      sizes = values;
    } else if (key == "TYPE") {
      types = values;
    } else if (key == "COUNT") {
      counts = values;
    } else if (key == "WIDTH" && values.size() == 1) {
      header.width = headerNumber(values[0], "WIDTH");
    } else if (key == "HEIGHT" && values.size() == 1) {
      header.height = headerNumber(values[0], "HEIGHT");
    } else if (key == "POINTS" && values.size() == 1) {
      header.points = headerNumber(values[0], "POINTS");
      header.hasPoints = true;
    } else if (key == "DATA" && values.size() == 1) {
      if (values[0] == "ascii")
        header.encoding = Encoding::Ascii;
      else if (values[0] == "binary")
        header.encoding = Encoding::Binary;
      else if (values[0] == "binary_compressed")
        header.encoding = Encoding::BinaryCompressed;
      else
        pcdFault("an unknown DATA encoding");
      header.dataOffset = cursor.offset();
      break;
    } else {
      pcdFault("an unknown header line \"" + std::string(key.substr(0, 40)) + "\"");
    }
  }
  if (header.dataOffset == 0) pcdFault("no DATA line");
  if (header.fields.empty()) pcdFault("no FIELDS");
  size_t n = header.fields.size();
  // COUNT may be missing, in which case each field holds one value; SIZE and TYPE are required.
  if (sizes.size() != n || types.size() != n || (!counts.empty() && counts.size() != n))
    pcdFault("SIZE, TYPE and COUNT do not match FIELDS");
  for (size_t i = 0; i < n; ++i) {
    Field& field = header.fields[i];
    uint64_t size = headerNumber(sizes[i], "SIZE");
    // Sizes above 8 become 0, which no type accepts. A plain cast could turn a huge number into a
    // valid size: 2^32 + 4 would become 4.
    field.size = size <= 8 ? static_cast<uint32_t>(size) : 0;
    if (types[i].size() != 1) pcdFault("a bad TYPE value");
    field.type = types[i][0];
    uint64_t count = counts.empty() ? 1 : headerNumber(counts[i], "COUNT");
    if (count == 0 || count > kMaxFieldCount) pcdFault("a bad COUNT value");
    field.count = static_cast<uint32_t>(count);
    bool valid = (field.type == 'F' && (field.size == 4 || field.size == 8)) ||
                 ((field.type == 'I' || field.type == 'U') &&
                  (field.size == 1 || field.size == 2 || field.size == 4 || field.size == 8));
    if (!valid) pcdFault("a field of an unknown type");
    // Fields are packed without padding. For x, y, z and rgb of four bytes each, the offsets are
    // 0, 4, 8 and 12, the record size is 16 and there are 4 values per point.
    field.offset = header.recordSize;
    header.recordSize += field.size * field.count;
    header.valuesPerPoint += field.count;
  }
  // An explicit POINTS wins over WIDTH and HEIGHT. The division tests for overflow before
  // multiplying, and a height of 0 is let through first because it cannot divide.
  if (!header.hasPoints) {
    if (header.height != 0 && header.width > UINT64_MAX / header.height)
      pcdFault("WIDTH × HEIGHT is too large");
    header.points = header.width * header.height;
  }
  return header;
}

double readValue(const uint8_t* at, const Field& field) {
  switch (field.type) {
    case 'F':
      return field.size == 4 ? readLittle<float>(at) : readLittle<double>(at);
    case 'I':
      switch (field.size) {
        case 1:
          return readLittle<int8_t>(at);
        case 2:
          return readLittle<int16_t>(at);
        case 4:
          return readLittle<int32_t>(at);
        default:
          return static_cast<double>(readLittle<int64_t>(at));
      }
    default:
      switch (field.size) {
        case 1:
          return readLittle<uint8_t>(at);
        case 2:
          return readLittle<uint16_t>(at);
        case 4:
          return readLittle<uint32_t>(at);
        default:
          return static_cast<double>(readLittle<uint64_t>(at));
      }
  }
}

// Where each wanted value sits: its field and, for ASCII lines, its column.
struct Layout {
  // Indices into the header's fields, -1 while not found. layoutOf refuses a cloud that lacks an
  // axis, so only color can still be -1 afterwards.
  std::array<int, 3> position{-1, -1, -1};
  int color = -1;
  std::array<uint64_t, 3> positionColumn{};
  uint64_t colorColumn = 0;
};

// Finds the fields by name and counts ASCII columns along the way. With a field of count 3 ahead
// of x, x has field index 1 but column 3. If a name occurs twice, the last one counts.
Layout layoutOf(const Header& header) {
  Layout layout;
  uint64_t column = 0;
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const Field& field = header.fields[i];
    for (int axis = 0; axis < 3; ++axis) {
      if (field.name == std::string(1, char('x' + axis))) {
        layout.position[axis] = static_cast<int>(i);
        layout.positionColumn[axis] = column;
      }
    }
    // A colour field that is not four bytes wide is ignored, since both binary readers take
    // exactly four bytes from it.
    if ((field.name == "rgb" || field.name == "rgba") && field.size == 4) {
      layout.color = static_cast<int>(i);
      layout.colorColumn = column;
    }
    column += field.count;
  }
  for (int axis : layout.position)
    if (axis < 0) pcdFault("no x, y and z fields");
  return layout;
}

// The packed colour of rgb (a float holding 0x00RRGGBB) or rgba (0xAARRGGBB).
uint32_t packedColor(double value, const Field& field, const uint8_t* raw) {
  // Binary data already holds the packed bits whatever the field's type, so value and field are
  // not looked at.
  if (raw) return readLittle<uint32_t>(raw);
  // The number printed in an ASCII file is the float whose bits are the colour: pure red,
  // 0x00FF0000, appears as about 2.3418e-38. Narrowing to float first restores those bits.
  if (field.type == 'F') {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  // Converting a double outside the range of uint32_t is undefined, so such values give 0, as does
  // NaN, which fails both comparisons.
  return value >= 0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : 0;
}

// Collects points from whichever reader runs. Whether the cloud is coloured is settled at
// construction, so either every kept point has a colour or none has.
class PointSink {
 public:
  explicit PointSink(bool colored) : colored_(colored) { mesh_.primitive = Primitive::Points; }
  void reserve(uint64_t points) {
    mesh_.positions.reserve(points * 3);
    if (colored_) mesh_.colors.reserve(points * 4);
  }
  void add(float x, float y, float z, uint32_t color) {
    // Leaves before anything is stored, so positions and colours stay parallel. The mesh may
    // therefore hold fewer points than the header declares.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    mesh_.positions.insert(mesh_.positions.end(), {x, y, z});
    if (colored_) {
      mesh_.colors.insert(
          mesh_.colors.end(),
          {linear((color >> 16) & 0xff), linear((color >> 8) & 0xff), linear(color & 0xff), 1});
    }
  }
  bool colored() const { return colored_; }
  // Moves the mesh out, so it is called once, after the last add.
  Mesh take() { return std::move(mesh_); }

 private:
  float linear(uint32_t channel) {
    // The 256 conversions are computed at the first coloured point and reused for the rest.
    // Callers mask each channel to 0..255, which keeps the index inside the table.
    if (!table_) {
      table_.emplace();
      for (int i = 0; i < 256; ++i) (*table_)[i] = srgbToLinear(float(i) / 255);
    }
    return (*table_)[channel];
  }
  Mesh mesh_;
  bool colored_ = false;
  std::optional<std::array<float, 256>> table_;
};

void readAscii(ByteView data, const Header& header, const Layout& layout, PointSink& sink) {
  // Each value takes at least one character and one separator.
  if (header.valuesPerPoint > data.size() / 2 + 1 ||
      header.points > data.size() / 2 / header.valuesPerPoint + 1)
    pcdFault("fewer values than its " + std::to_string(header.points) + " points");
  sink.reserve(header.points);
  TextCursor cursor(asText(data));
  // One buffer for all points; its views point into the data and are overwritten for each line.
  std::vector<std::string_view> words(header.valuesPerPoint);
  for (uint64_t p = 0; p < header.points; ++p) {
    std::string_view word;
    do {  // blank lines and comments between points are skipped
      word = cursor.nextWordOnLine();
      if (word.empty() || word.front() == '#') {
        if (cursor.atEnd())
          pcdFault("fewer values than its " + std::to_string(header.points) + " points");
        cursor.restOfLine();
        // Clearing the word sends the loop on to the next line after a comment, whose first word
        // is not empty.
        word = {};
      }
    } while (word.empty());
    words[0] = word;
    for (uint64_t v = 1; v < header.valuesPerPoint; ++v) {
      words[v] = cursor.nextWordOnLine();
      if (words[v].empty()) pcdFault("a short point line");
    }
    // Words beyond the declared values are ignored.
    cursor.restOfLine();
    float xyz[3];
    for (int axis = 0; axis < 3; ++axis) {
      if (!parseFloat(words[layout.positionColumn[axis]], xyz[axis])) pcdFault("a bad coordinate");
    }
    uint32_t color = 0;
    if (sink.colored()) {
      // A double holds every 32-bit integer exactly; a float would lose low bits of a packed rgba
      // value.
      double value;
      if (!parseDouble(words[layout.colorColumn], value)) pcdFault("a bad colour");
      color = packedColor(value, header.fields[layout.color], nullptr);
    }
    sink.add(xyz[0], xyz[1], xyz[2], color);
  }
}

void readRecords(ByteView data, const Header& header, const Layout& layout, PointSink& sink) {
  // Comparing with the quotient avoids a product that could overflow, and it keeps every record
  // below inside the data. Bytes after the last point are ignored.
  if (header.recordSize == 0 || header.points > data.size() / header.recordSize)
    pcdFault("fewer bytes than its " + std::to_string(header.points) + " points");
  sink.reserve(header.points);
  const Field* axes[3] = {&header.fields[layout.position[0]], &header.fields[layout.position[1]],
                          &header.fields[layout.position[2]]};
  for (uint64_t p = 0; p < header.points; ++p) {
    const uint8_t* record = data.data() + p * header.recordSize;
    float xyz[3];
    // Each axis is converted from its own field type; of a field with several values, the first is
    // used.
    for (int axis = 0; axis < 3; ++axis)
      xyz[axis] = static_cast<float>(readValue(record + axes[axis]->offset, *axes[axis]));
    uint32_t color =
        sink.colored() ? packedColor(0, {}, record + header.fields[layout.color].offset) : 0;
    sink.add(xyz[0], xyz[1], xyz[2], color);
  }
}

// binary_compressed: two sizes, then LZF data that inflates to each field's values for all points
// in turn.
void readCompressed(ByteView data, const Header& header, const Layout& layout, PointSink& sink) {
  // The two sizes are little-endian 32-bit numbers, compressed first, and take the first eight
  // bytes.
  if (data.size() < 8) pcdFault("no compressed sizes");
  uint64_t compressed = readLittle<uint32_t>(data.data());
  uint64_t uncompressed = readLittle<uint32_t>(data.data() + 4);
  if (compressed > data.size() - 8) pcdFault("fewer compressed bytes than declared");
  // Checked before the buffer is allocated, so a small file cannot request a huge one: 100
  // compressed bytes allow at most 8800.
  if (uncompressed > compressed * kLzfMaxRatio)
    pcdFault("more uncompressed bytes declared than the data can hold");
  if (header.recordSize == 0 || header.points > uncompressed / header.recordSize)
    pcdFault("fewer bytes than its " + std::to_string(header.points) + " points");
  std::vector<uint8_t> fields(uncompressed);
  // Decompression must fill the buffer exactly, so a wrong uncompressed size is an error as well.
  if (!lzfDecompress(data.subspan(8, compressed), fields)) pcdFault("corrupt compressed data");
  sink.reserve(header.points);
  // All values of one field lie together, so a field starts at its record offset times the point
  // count. For 100 points with four-byte x, y, z and rgb, y starts at byte 400 and rgb at 1200.
  auto start = [&](int index) {
    return fields.data() + header.points * header.fields[index].offset;
  };
  const uint8_t* columns[3] = {start(layout.position[0]), start(layout.position[1]),
                               start(layout.position[2])};
  const uint8_t* colors = sink.colored() ? start(layout.color) : nullptr;
  for (uint64_t p = 0; p < header.points; ++p) {
    float xyz[3];
    for (int axis = 0; axis < 3; ++axis) {
      const Field& field = header.fields[layout.position[axis]];
      // Within a field's block, consecutive points are size × count bytes apart.
      xyz[axis] =
          static_cast<float>(readValue(columns[axis] + p * field.size * field.count, field));
    }
    // The stride can use a plain 4 because layoutOf only accepts four-byte colour fields.
    uint32_t color =
        colors ? readLittle<uint32_t>(colors + p * 4 * header.fields[layout.color].count) : 0;
    sink.add(xyz[0], xyz[1], xyz[2], color);
  }
}

}  // namespace

// Runs the header, the layout and then the reader for the encoding, all of which feed one sink;
// the result is a scene with a single point mesh and a single material.
Scene readPcd(ByteView bytes) {
  Header header = readHeader(bytes);
  Layout layout = layoutOf(header);
  PointSink sink(layout.color >= 0);
  ByteView data = bytes.subspan(header.dataOffset);
  switch (header.encoding) {
    case Encoding::Ascii:
      readAscii(data, header, layout, sink);
      break;
    case Encoding::Binary:
      readRecords(data, header, layout, sink);
      break;
    case Encoding::BinaryCompressed:
      readCompressed(data, header, layout, sink);
      break;
  }
  Material points;
  // The points carry no normals to light them by.
  points.unlit = true;
  // White is neutral beside the points' own colours; a cloud without colours is drawn light grey.
  points.baseColor =
      sink.colored() ? std::array<float, 4>{1, 1, 1, 1} : std::array<float, 4>{0.8f, 0.8f, 0.8f, 1};
  Scene scene;
  scene.materials.push_back(points);
  Mesh mesh = sink.take();
  // Index of the material pushed just above, the only one in the scene.
  mesh.material = 0;
  scene.addMesh(std::move(mesh));
  return scene;
}

}  // namespace viewer
