/*
 * Turns the bytes of a binary layer into a Layer. CrateReader finds the sections through the
 * header, loads the token, string, field, field set and path tables, and then walks the specs,
 * each of which joins a path, a type and a run of fields. The order of the steps matters, because
 * later tables refer to earlier ones by index. Field values stay 64-bit descriptors until a spec
 * uses them; unpackValue then reads their data at offsets into the whole file. Indexes are checked
 * where they are used, and expanded values are charged against one limit for the layer.
 */
#include "formats/crate/crate_reader.hpp"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>

#include "formats/crate/compression.hpp"
#include "formats/crate/crate_format.hpp"
#include "io/byte_reader.hpp"
#include "io/errors.hpp"
#include "io/limits.hpp"
#include "io/utf8.hpp"
#include "layer/field_table.hpp"
#include "layer/half.hpp"

namespace usd {
namespace {

using crate::Type;
using crate::ValueRep;

// How a numeric type lies in the file and in the model. A Vec3h is {Half, Vec3, 2}: three
// components of 2 bytes, so 6 bytes a value.
struct NumericType {
  Scalar scalar;
  Shape shape;
  unsigned stored;  // bytes of one stored scalar
};

// Nothing means the type is not numeric, and unpackValue goes on to try the other kinds.
std::optional<NumericType> numericType(Type t) {
  switch (t) {
    case Type::Bool:
      return NumericType{Scalar::Bool, Shape::Scalar, 1};
    case Type::UChar:
      return NumericType{Scalar::UChar, Shape::Scalar, 1};
    case Type::Int:
      return NumericType{Scalar::Int, Shape::Scalar, 4};
    case Type::UInt:
      return NumericType{Scalar::UInt, Shape::Scalar, 4};
    case Type::Int64:
      return NumericType{Scalar::Int64, Shape::Scalar, 8};
    case Type::UInt64:
      return NumericType{Scalar::UInt64, Shape::Scalar, 8};
    case Type::Half:
      return NumericType{Scalar::Half, Shape::Scalar, 2};
    case Type::Float:
      return NumericType{Scalar::Float, Shape::Scalar, 4};
    case Type::Double:
      return NumericType{Scalar::Double, Shape::Scalar, 8};
    case Type::TimeCode:
      return NumericType{Scalar::TimeCode, Shape::Scalar, 8};
    case Type::Matrix2d:
      return NumericType{Scalar::Double, Shape::Mat2, 8};
    case Type::Matrix3d:
      return NumericType{Scalar::Double, Shape::Mat3, 8};
    case Type::Matrix4d:
      return NumericType{Scalar::Double, Shape::Mat4, 8};
    case Type::Quatd:
      return NumericType{Scalar::Double, Shape::Quat, 8};
    case Type::Quatf:
      return NumericType{Scalar::Float, Shape::Quat, 4};
    case Type::Quath:
      return NumericType{Scalar::Half, Shape::Quat, 2};
    case Type::Vec2d:
      return NumericType{Scalar::Double, Shape::Vec2, 8};
    case Type::Vec2f:
      return NumericType{Scalar::Float, Shape::Vec2, 4};
    case Type::Vec2h:
      return NumericType{Scalar::Half, Shape::Vec2, 2};
    case Type::Vec2i:
      return NumericType{Scalar::Int, Shape::Vec2, 4};
    case Type::Vec3d:
      return NumericType{Scalar::Double, Shape::Vec3, 8};
    case Type::Vec3f:
      return NumericType{Scalar::Float, Shape::Vec3, 4};
    case Type::Vec3h:
      return NumericType{Scalar::Half, Shape::Vec3, 2};
    case Type::Vec3i:
      return NumericType{Scalar::Int, Shape::Vec3, 4};
    case Type::Vec4d:
      return NumericType{Scalar::Double, Shape::Vec4, 8};
    case Type::Vec4f:
      return NumericType{Scalar::Float, Shape::Vec4, 4};
    case Type::Vec4h:
      return NumericType{Scalar::Half, Shape::Vec4, 2};
    case Type::Vec4i:
      return NumericType{Scalar::Int, Shape::Vec4, 4};
    default:
      return std::nullopt;
  }
}

// Converts one stored scalar to the model's storage.
template <class Out>
Out storedScalar(const char* p, Scalar scalar) {
  // The argument only carries the type to load. The bytes may have any alignment, so they are
  // copied out instead of being read through a cast pointer.
  auto load = [p](auto sample) {
    decltype(sample) v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  switch (scalar) {
    case Scalar::Bool:
      return static_cast<Out>(load(uint8_t{}) != 0);
    case Scalar::UChar:
      return static_cast<Out>(load(uint8_t{}));
    case Scalar::Int:
      return static_cast<Out>(load(int32_t{}));
    case Scalar::UInt:
      return static_cast<Out>(load(uint32_t{}));
    case Scalar::Int64:
      return static_cast<Out>(load(int64_t{}));
    case Scalar::UInt64:
      return static_cast<Out>(load(uint64_t{}));
    case Scalar::Half:
      return static_cast<Out>(halfToFloat(load(uint16_t{})));
    case Scalar::Float:
      return static_cast<Out>(load(float{}));
    case Scalar::Double:
    case Scalar::TimeCode:
      return static_cast<Out>(load(double{}));
  }
  return Out{};
}

// Whether the model keeps a scalar kind in exactly its stored bytes.
template <class Out>
bool keptAsStored(Scalar scalar) {
  // Kind and Out must both match, because a true answer makes readStored take the bytes without
  // conversion. Int read into a vector of double, for example, is converted one by one.
  switch (scalar) {
    case Scalar::Int:
      return std::is_same_v<Out, int32_t>;
    case Scalar::UInt:
      return std::is_same_v<Out, uint32_t>;
    case Scalar::Int64:
      return std::is_same_v<Out, int64_t>;
    case Scalar::UInt64:
      return std::is_same_v<Out, uint64_t>;
    case Scalar::Float:
      return std::is_same_v<Out, float>;
    case Scalar::Double:
    case Scalar::TimeCode:
      return std::is_same_v<Out, double>;
    default:
      return false;  // bool, uchar and half widen
  }
}

// Stored scalars the model keeps as they are, read in place: a vector fills from them in one pass,
// without being cleared first, whatever the alignment of the bytes.
template <class Out>
class StoredScalars {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Out;
  using difference_type = std::ptrdiff_t;
  using pointer = const Out*;
  using reference = Out;

  StoredScalars() = default;
  explicit StoredScalars(const char* at) : at_(at) {}

  // Gives a value and not a reference, since no Out object exists at a possibly unaligned address.
  Out operator*() const {
    Out v;
    std::memcpy(&v, at_, sizeof v);
    return v;
  }
  Out operator[](difference_type n) const { return *(*this + n); }
  StoredScalars& operator+=(difference_type n) {
    // Steps count elements while `at_` counts bytes.
    at_ += n * static_cast<difference_type>(sizeof(Out));
    return *this;
  }
  StoredScalars& operator-=(difference_type n) { return *this += -n; }
  StoredScalars& operator++() { return *this += 1; }
  StoredScalars& operator--() { return *this -= 1; }
  StoredScalars operator++(int) {
    StoredScalars old = *this;
    ++*this;
    return old;
  }
  StoredScalars operator--(int) {
    StoredScalars old = *this;
    --*this;
    return old;
  }
  friend StoredScalars operator+(StoredScalars i, difference_type n) { return i += n; }
  friend StoredScalars operator+(difference_type n, StoredScalars i) { return i += n; }
  friend StoredScalars operator-(StoredScalars i, difference_type n) { return i -= n; }
  friend difference_type operator-(const StoredScalars& a, const StoredScalars& b) {
    // Both iterators must lie in the same bytes, a whole number of elements apart. This distance
    // tells a vector how much room to make before it copies.
    return (a.at_ - b.at_) / static_cast<difference_type>(sizeof(Out));
  }
  friend auto operator<=>(const StoredScalars&, const StoredScalars&) = default;

 private:
  const char* at_ = nullptr;
};

// The section table entry of one structural section.
struct Section {
  uint64_t start = 0, size = 0;
};

class CrateReader {
 public:
  // Members are initialised in the order of their declaration, so `damaged_` must stay declared
  // before `file_`, which is built from it. The bytes are viewed and not copied, so they must
  // outlive the reader.
  CrateReader(std::string_view bytes, std::string_view location)
      : bytes_(bytes),
        location_(location),
        damaged_("binary layer " + std::string(location) + " is damaged"),
        file_(bytes, damaged_) {}

  // Meant to run once for each reader: sections and tokens are appended to their tables, and a
  // second run would add them again.
  Layer read() {
    readHeader();
    readTokens();
    readStrings();
    readFields();
    readFieldSets();
    readPaths();
    return readSpecs();
  }

 private:
  [[noreturn]] void fail(const std::string& why) const { throw ReadError(damaged_ + ": " + why); }

  // The reader returned sees its section alone, so remaining() bounds a count by the section and
  // not by the file. If a name occurs twice, the first entry is used.
  ByteReader sectionReader(const char* name) {
    for (const auto& [n, s] : sections_)
      if (n == name) return ByteReader(bytes_.substr(s.start, s.size), damaged_ + ": section " + n);
    fail(std::string("section ") + name + " is missing");
  }

  // The header holds 8 magic bytes, 3 version bytes and, at byte 16, the offset of the section
  // table. The version is kept because later steps choose layouts by it.
  void readHeader() {
    if (bytes_.size() < crate::kHeaderSize || std::memcmp(bytes_.data(), crate::kMagic, 8) != 0)
      fail("missing PXR-USDC header");
    file_.seek(8);
    version_.major = file_.read<uint8_t>();
    version_.minor = file_.read<uint8_t>();
    version_.patch = file_.read<uint8_t>();
    std::string v = std::to_string(version_.major) + "." + std::to_string(version_.minor) + "." +
                    std::to_string(version_.patch);
    if (!version_.atLeast(0, 4, 0) || version_.atLeast(0, 11, 0))
      throw ReadError("binary layer " + location_ + " has version " + v +
                      ", which is not read (0.4.0 to 0.10.x are)");
    file_.seek(16);
    uint64_t tocOffset = file_.read<uint64_t>();
    file_.seek(tocOffset);
    uint64_t count = file_.read<uint64_t>();
    // An entry is a 16-byte name and two 8-byte numbers, 32 bytes in all. Dividing the bytes left,
    // instead of multiplying the count, cannot overflow.
    if (count > file_.remaining() / 32) fail("section table runs past the end");
    for (uint64_t i = 0; i < count; ++i) {
      std::string_view rawName = file_.readBytes(crate::kSectionNameSize);
      // A name that fills all 16 bytes has no zero byte; find then returns npos and substr keeps
      // the whole name.
      std::string name(rawName.substr(0, rawName.find('\0')));
      // Braces evaluate their items from left to right, so the start is read before the size.
      // Function arguments in parentheses would not promise that order.
      Section s{file_.read<uint64_t>(), file_.read<uint64_t>()};
      // The size is compared with what is left after the start, because start + size could wrap
      // around.
      if (s.start > bytes_.size() || s.size > bytes_.size() - s.start)
        fail("section " + name + " lies past the end");
      sections_.emplace_back(std::move(name), s);
    }
  }

  // All tokens lie in one compressed block, each ended by a zero byte, and a token's index is its
  // position in that block.
  void readTokens() {
    ByteReader r = sectionReader("TOKENS");
    uint64_t count = r.read<uint64_t>();
    uint64_t size = r.read<uint64_t>();
    uint64_t compressedSize = r.read<uint64_t>();
    if (compressedSize > r.remaining()) fail("tokens run past their section");
    // Even an empty token takes its zero byte, so a larger count is impossible. This also bounds
    // the reserve below.
    if (count > size) fail("more tokens than bytes to hold them");
    if (size > crate::maxExpansion(compressedSize))
      fail("tokens claim more bytes than their data can hold");
    crate::Decompressed decompressed = crate::decompress(r, compressedSize, size);
    std::string_view data = decompressed.view();
    // decompress accepts data that yields less than the maximum, so the exact size is checked
    // here.
    if (data.size() != size) fail("tokens are shorter than declared");
    tokens_.reserve(static_cast<size_t>(count));
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
      size_t end = data.find('\0', pos);
      if (end == std::string_view::npos) fail("unterminated token");
      std::string_view token(data.data() + pos, end - pos);
      if (!isValidUtf8(token)) fail("token " + std::to_string(i) + " is not valid UTF-8");
      // The token is copied, since the decompressed buffer goes away when this function returns.
      tokens_.emplace_back(token);
      pos = end + 1;
    }
  }

  // Takes a 64-bit index so that a wide value from the file is compared before it is narrowed.
  const std::string& token(uint64_t index) const {
    if (index >= tokens_.size()) fail("token index " + std::to_string(index) + " out of range");
    return tokens_[static_cast<size_t>(index)];
  }

  // A string is stored as the index of a token, so there are two lookups and two checks. If
  // strings_[0] is 5, string(0) is token 5.
  const std::string& string(uint64_t index) const {
    if (index >= strings_.size()) fail("string index " + std::to_string(index) + " out of range");
    return token(strings_[static_cast<size_t>(index)]);
  }

  const Path& path(uint64_t index) const {
    // A slot that the path tree did not fill stays empty and is refused here. Places where an
    // empty path has a meaning use pathOrEmpty.
    if (index >= paths_.size() || paths_[static_cast<size_t>(index)].empty())
      fail("path index " + std::to_string(index) + " out of range");
    return paths_[static_cast<size_t>(index)];
  }

  void readStrings() {
    ByteReader r = sectionReader("STRINGS");
    uint64_t count = r.read<uint64_t>();
    if (count > r.remaining() / 4) fail("more strings than the section holds");
    strings_.resize(static_cast<size_t>(count));
    // The token indexes are taken as they come; string() has them checked when one is used.
    for (auto& s : strings_) s = r.read<uint32_t>();
  }

  // Names and values are stored as two columns: first the compressed name indexes, then the 8-byte
  // descriptors in one compressed block. Entry i of both makes field i.
  void readFields() {
    ByteReader r = sectionReader("FIELDS");
    uint64_t count = r.read<uint64_t>();
    auto names = crate::readCompressedInts<int32_t>(r, count);
    uint64_t repsSize = r.read<uint64_t>();
    if (repsSize > r.remaining()) fail("field values run past their section");
    if (count > crate::maxExpansion(repsSize) / 8) fail("more fields than their data can hold");
    crate::Decompressed reps = crate::decompress(r, repsSize, count * 8);
    if (reps.size() != count * 8) fail("field values are shorter than declared");
    fields_.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < fields_.size(); ++i) {
      // Not checked here: token() checks the index when readSpecs asks for the name.
      fields_[i].name = static_cast<uint32_t>(names[i]);
      std::memcpy(&fields_[i].rep.bits, reps.data() + i * 8, 8);
    }
  }

  void readFieldSets() {
    ByteReader r = sectionReader("FIELDSETS");
    uint64_t count = r.read<uint64_t>();
    auto sets = crate::readCompressedInts<int32_t>(r, count);
    // The integers are decoded as signed and become unsigned here, so a stored -1 turns into
    // 0xffffffff, which is kFieldSetEnd.
    fieldSets_.assign(sets.begin(), sets.end());
  }

  // The tree is stored depth first in three columns: the path's slot, its element token and a
  // jump. A jump of -1 means a child only, 0 a sibling only, a positive one both, with the sibling
  // that many entries ahead, and other negatives neither. For a root with children A and C, and B
  // under A, the jumps are -1, 2, -2, -2: entry 1 is A, its child B is entry 2, and its sibling C
  // is entry 1 + 2 = 3.
  void readPaths() {
    ByteReader r = sectionReader("PATHS");
    uint64_t tableSize = r.read<uint64_t>();
    uint64_t encoded = r.read<uint64_t>();
    auto indexes = crate::readCompressedInts<int32_t>(r, encoded);
    auto elements = crate::readCompressedInts<int32_t>(r, encoded);
    auto jumps = crate::readCompressedInts<int32_t>(r, encoded);
    // One slot beyond the tree may hold the empty path (arcs to a default prim).
    if (tableSize > encoded + 1) fail("path table is larger than its tree");
    paths_.assign(static_cast<size_t>(tableSize), Path());
    if (encoded == 0) return;
    // Each entry may be read once. Otherwise jumps that meet could send the walk over the same
    // subtree again and again, and the work would no longer be bounded by the number of entries.
    std::vector<bool> visited(static_cast<size_t>(encoded));
    struct Frame {
      size_t index;
      Path parent;
      size_t depth;
    };
    // Siblings still to be read wait on this stack with their parent and depth, so a deep tree
    // does not lead to deep recursion.
    std::vector<Frame> stack{{0, Path(), 0}};
    uint64_t textBytes = 0;
    while (!stack.empty()) {
      Frame f = std::move(stack.back());
      stack.pop_back();
      while (true) {
        size_t i = f.index++;
        if (i >= encoded || visited[i]) fail("path tree is malformed");
        visited[i] = true;
        Path p;
        // An entry without a parent is the root path, and its element token is not looked at.
        if (f.parent.empty()) {
          p = Path::root();
        } else {
          int32_t element = elements[i];
          bool property = element < 0;
          // A negative element marks a property, and its magnitude is the token index: -5 is
          // property token 5. Negating in 64 unsigned bits also works for the smallest int32,
          // whose magnitude does not fit in an int32.
          uint64_t tokenIndex =
              property ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(element))
                       : static_cast<uint64_t>(element);
          const std::string& name = token(tokenIndex);
          p = property ? propertyPath(f.parent, name) : elementPath(f.parent, name);
          if (f.depth > limits::kPathDepth)
            throw ReadError(std::string(kLimitPrefix) + "paths in " + location_ +
                            " nest more than " + std::to_string(limits::kPathDepth) +
                            " levels deep");
        }
        // The text is limited apart from the number of paths, because each path repeats its
        // ancestors' names: long names in a deep tree grow far beyond their size in the file.
        textBytes += p.text().size();
        if (textBytes > limits::kPathTextBytes)
          throw ReadError(std::string(kLimitPrefix) + "paths of " + location_ + " take more than " +
                          std::to_string(limits::kPathTextBytes) + " bytes");
        // A negative slot becomes a large unsigned number, so the one comparison below refuses it
        // as well.
        auto slot = static_cast<uint32_t>(indexes[i]);
        if (slot >= paths_.size()) fail("path index out of range");
        paths_[slot] = p;
        int32_t jump = jumps[i];
        bool hasChild = jump > 0 || jump == -1;
        bool hasSibling = jump >= 0;
        if (hasChild) {
          if (hasSibling) {
            // A jump of exactly encoded - i passes here but leads to index `encoded`, which the
            // check at the top of the loop refuses.
            if (static_cast<uint64_t>(jump) > encoded - i) fail("path tree jump lies past its end");
            stack.push_back(Frame{i + static_cast<size_t>(jump), f.parent, f.depth});
          }
          // The first child is the next entry, which f.index already points to. Without a child
          // but with a sibling, the loop goes on with the next entry under the same parent.
          f.parent = p;
          f.depth += 1;
        } else if (!hasSibling) {
          break;
        }
      }
    }
  }

  // A name that starts with a brace is a variant selection, and any other must be a prim name.
  // Checking the names here keeps ill-formed text out of the paths, which other code compares and
  // joins as text.
  Path elementPath(const Path& parent, const std::string& name) const {
    if (parent.isProperty()) fail("a path element follows a property");
    if (!name.empty() && name[0] == '{') {
      size_t eq = name.find('=');
      if (name.back() != '}' || eq == std::string::npos ||
          !isIdentifier(std::string_view(name).substr(1, eq - 1)))
        fail("invalid variant selection element " + name);
      // For "{v=x}" the size is 5 and `eq` is 2, so this takes 5 - 2 - 2 = 1 character from
      // position 3, "x". An empty selection, as in "{v=}", is allowed.
      std::string_view selection = std::string_view(name).substr(eq + 1, name.size() - eq - 2);
      if (!selection.empty() && !isVariantName(selection))
        fail("invalid variant selection element " + name);
      return parent.element(name);
    }
    if (!isIdentifier(name)) fail("invalid prim name " + name);
    return parent.child(name);
  }

  Path propertyPath(const Path& parent, const std::string& name) const {
    // A property needs a prim or variant path before it; the root and other properties cannot hold
    // one.
    if (parent.isRoot() || parent.isProperty() || !isNamespacedIdentifier(name))
      fail("invalid property path element " + name);
    return parent.property(name);
  }

  // Specs are three columns of equal length: path, start of the field run, and type. Every table
  // read before is needed here.
  Layer readSpecs() {
    ByteReader r = sectionReader("SPECS");
    uint64_t count = r.read<uint64_t>();
    auto pathIndexes = crate::readCompressedInts<int32_t>(r, count);
    auto fieldSetIndexes = crate::readCompressedInts<int32_t>(r, count);
    auto types = crate::readCompressedInts<int32_t>(r, count);
    Layer layer;
    for (size_t i = 0; i < count; ++i) {
      const Path& p = path(static_cast<uint32_t>(pathIndexes[i]));
      // As an unsigned number a negative type becomes large, so a single comparison refuses it
      // too.
      auto type = static_cast<uint32_t>(types[i]);
      if (type > static_cast<uint32_t>(SpecType::VariantSet))
        fail("unknown spec type " + std::to_string(type));
      Spec& spec = layer.specAt(p, static_cast<SpecType>(type));
      // The stored index is where a run starts in the field set table; the run goes on to the end
      // mark. With a table of 4, 7, end, 2, end, a start of 0 gives fields 4 and 7, and a start of
      // 3 gives field 2. Specs may share a start, and the values are then unpacked and charged for
      // each of them.
      for (size_t f = static_cast<uint32_t>(fieldSetIndexes[i]);; ++f) {
        if (f >= fieldSets_.size()) fail("field set runs past its table");
        uint32_t field = fieldSets_[f];
        if (field == crate::kFieldSetEnd) break;
        if (field >= fields_.size()) fail("field index out of range");
        const std::string& name = token(fields_[field].name);
        // A value of a kind that is not kept leaves its field unset; the rest of the layer is
        // still read.
        if (auto value = unpack(fields_[field].rep)) spec.set(name, std::move(*value));
      }
      // OpenUSD leaves out a prim's specifier when it is the fallback, `over`; text always says it.
      if (spec.type == SpecType::Prim && !spec.field(fields::kSpecifier))
        spec.set(fields::kSpecifier, Specifier::Over);
    }
    return layer;
  }

  // ---- values ----

  void charge(uint64_t bytes) {
    // The total runs over the whole layer. Many descriptors may point at the same data, so the
    // size of the file alone does not bound the memory its values take.
    valueBytes_ += bytes;
    if (valueBytes_ > limits::kLayerValueBytes)
      throw ReadError(std::string(kLimitPrefix) + "values of " + location_ + " expand past " +
                      std::to_string(limits::kLayerValueBytes) + " bytes");
  }

  ByteReader at(uint64_t offset) {
    // Value offsets count from the start of the file, so this reader spans all its bytes and not
    // one section.
    ByteReader r(bytes_, damaged_);
    r.seek(offset);
    return r;
  }

  // Files from 0.7.0 on store the count in 8 bytes, older ones in 4. Reading the wrong width would
  // shift everything after it.
  uint64_t arrayCount(ByteReader& r) {
    if (!version_.atLeast(0, 5, 0)) r.read<uint32_t>();  // a rank, always 1
    return version_.atLeast(0, 7, 0) ? r.read<uint64_t>() : r.read<uint32_t>();
  }

  // Reads a nested value's descriptor: after an offset (relative to the offset's own position)
  // that skips the value's data, or directly. An offset is a small number whose type byte is
  // zero, which no descriptor has, so the two cannot be confused.
  ValueRep readIndirectRep(ByteReader& r) {
    size_t start = r.tell();
    uint64_t first = r.read<uint64_t>();
    if (ValueRep{first}.type() != Type::Invalid) return ValueRep{first};
    // The offset counts from its own first byte, so anything below 8 would point back into itself.
    // An offset of 24 stored at position 100 leads to the descriptor at 124 and leaves the reader
    // at 132.
    if (first < 8 || first > r.size() - start) fail("value offset lies past the end");
    r.seek(start + first);
    return ValueRep{r.read<uint64_t>()};
  }

  // A field's value. Only dictionaries nest without bound, and they are read with a stack of
  // their own; values inside dictionaries and time samples are read by unpackNested, which keeps
  // none of the kinds that hold further values (time samples, references with their custom data),
  // so that no input makes the reader recurse deeper than a few calls.
  std::optional<Value> unpack(ValueRep rep) { return unpackValue(rep, false); }
  std::optional<Value> unpackNested(ValueRep rep) { return unpackValue(rep, true); }

  // Numeric types go first, then kinds that may be inlined or stored, then those that need data at
  // an offset. Nothing is returned for kinds that are not kept, and callers differ in what they
  // make of it: readSpecs leaves the field unset, readDictionary drops the entry and
  // readTimeSamples puts a block in its place.
  std::optional<Value> unpackValue(ValueRep rep, bool nested) {
    // A flat charge for each value, so that inlined and empty ones, which need no further data,
    // count as well.
    charge(16);
    Type type = rep.type();
    if (auto numeric = numericType(type)) return unpackNumbers(rep, *numeric);
    switch (type) {
      case Type::String:
      case Type::Token:
      case Type::AssetPath:
        return unpackTexts(rep);
      case Type::ValueBlock:
        return ValueBlock{};
      case Type::Specifier: {
        uint64_t v = inlineOrRead<uint32_t>(rep);
        if (v > 2) fail("unknown specifier");
        return static_cast<Specifier>(v);
      }
      case Type::Permission:
        return inlineOrRead<uint32_t>(rep) ? Permission::Private : Permission::Public;
      case Type::Variability:
        return inlineOrRead<uint32_t>(rep) ? Variability::Uniform : Variability::Varying;
      default:
        break;
    }
    // Below this point the payload is used as an offset, so an inlined one must not get through.
    // An inlined dictionary is the empty one.
    if (rep.isInlined()) {
      if (type == Type::Dictionary) return Dictionary{};
      fail("value of type " + std::to_string(static_cast<int>(type)) + " cannot be inlined");
    }
    ByteReader r = at(rep.payload());
    switch (type) {
      case Type::Dictionary:
        return readDictionary(r);
      case Type::TokenListOp:
        return readListOp<TokenListOp>(r, [&] { return token(r.read<uint32_t>()); });
      case Type::StringListOp:
        return readListOp<StringListOp>(r, [&] { return string(r.read<uint32_t>()); });
      case Type::PathListOp:
        return readListOp<PathListOp>(r, [&] { return path(r.read<uint32_t>()); });
      case Type::ReferenceListOp:
        if (nested) return std::nullopt;
        return readListOp<ReferenceListOp>(r, [&] { return readReference(r); });
      // Payloads carry no custom data and so cannot nest further, which is why they need no
      // `nested` test.
      case Type::PayloadListOp:
        return readListOp<PayloadListOp>(r, [&] { return readPayload(r); });
      case Type::IntListOp:
        return readListOp<IntListOp>(r, [&] { return int64_t{r.read<int32_t>()}; });
      case Type::UIntListOp:
        return readListOp<IntListOp>(r, [&] { return int64_t{r.read<uint32_t>()}; });
      case Type::Int64ListOp:
        return readListOp<IntListOp>(r, [&] { return r.read<int64_t>(); });
      case Type::UInt64ListOp:
        return readListOp<IntListOp>(r, [&] { return static_cast<int64_t>(r.read<uint64_t>()); });
      case Type::PathVector: {
        PathList out;
        for (uint64_t n = vectorCount(r, 4); n--;) out.items.push_back(path(r.read<uint32_t>()));
        return out;
      }
      case Type::TokenVector: {
        Texts out{TextKind::Token, true, {}};
        for (uint64_t n = vectorCount(r, 4); n--;) out.items.push_back(token(r.read<uint32_t>()));
        return out;
      }
      case Type::StringVector: {
        Texts out{TextKind::String, true, {}};
        for (uint64_t n = vectorCount(r, 4); n--;) out.items.push_back(string(r.read<uint32_t>()));
        return out;
      }
      case Type::DoubleVector: {
        Numbers out{Scalar::Double, Shape::Scalar, true, std::vector<double>{}};
        auto& d = std::get<std::vector<double>>(out.data);
        for (uint64_t n = vectorCount(r, 8); n--;) d.push_back(r.read<double>());
        return out;
      }
      case Type::LayerOffsetVector: {
        LayerOffsets out;
        for (uint64_t n = vectorCount(r, 16); n--;) out.items.push_back(readLayerOffset(r));
        return out;
      }
      case Type::VariantSelectionMap: {
        VariantSelections out;
        for (uint64_t n = vectorCount(r, 8); n--;) {
          // The key has a statement of its own because it must be read before the selection that
          // follows it in the file.
          std::string key = string(r.read<uint32_t>());
          out.selections[key] = string(r.read<uint32_t>());
        }
        return out;
      }
      case Type::Payload:
        return readPayload(r);
      case Type::TimeSamples:
        if (nested) return std::nullopt;
        return readTimeSamples(r);
      default:
        return std::nullopt;  // kinds this reader does not keep
    }
  }

  // A count of items of at least `itemSize` bytes each, checked against the bytes left.
  uint64_t vectorCount(ByteReader& r, uint64_t itemSize) {
    // `itemSize` is the least an item takes in the file: with 100 bytes left and 8-byte items, a
    // count up to 12 passes. The check comes before the charge, which keeps the product there
    // within the size of the file.
    uint64_t n = r.read<uint64_t>();
    if (n > r.remaining() / itemSize) fail("a list claims more items than the file holds");
    charge(n * itemSize);
    return n;
  }

  template <class T>
  uint64_t inlineOrRead(ValueRep rep) {
    // An inlined value sits in the low 32 bits of the payload; otherwise the payload is the offset
    // of a T.
    if (rep.isInlined()) return rep.payload() & 0xffffffffu;
    ByteReader r = at(rep.payload());
    return r.read<T>();
  }

  Value unpackTexts(ValueRep rep) {
    TextKind kind = rep.type() == Type::String  ? TextKind::String
                    : rep.type() == Type::Token ? TextKind::Token
                                                : TextKind::Asset;
    auto lookup = [&](uint32_t index) -> const std::string& {
      return kind == TextKind::String ? string(index) : token(index);
    };
    if (!rep.isArray()) {
      uint32_t index = rep.isInlined() ? static_cast<uint32_t>(rep.payload())
                                       : at(rep.payload()).read<uint32_t>();
      charge(lookup(index).size());
      return Texts{kind, false, {lookup(index)}};
    }
    // Array items of asset paths are string indices, where a single asset path is a token.
    auto itemLookup = [&](uint32_t index) -> const std::string& {
      return kind == TextKind::Token ? token(index) : string(index);
    };
    Texts out{kind, true, {}};
    // An inlined array has no data to read and stands for an empty one.
    if (rep.isInlined()) return out;
    ByteReader r = at(rep.payload());
    uint64_t n = arrayCount(r);
    if (n > r.remaining() / 4) fail("a text array claims more items than the file holds");
    // Each item is charged a flat 32 bytes here and the length of its text below. In the file it
    // takes only 4 bytes, even when thousands of items name the same long token.
    charge(n * 32);
    out.items.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      const std::string& s = itemLookup(r.read<uint32_t>());
      charge(s.size());
      out.items.push_back(s);
    }
    return out;
  }

  // emptyNumberData picks the storage for the scalar kind, and the visit calls fillNumbers with
  // that vector. fillNumbers is therefore compiled for every storage type and has to be valid C++
  // for all of them.
  Value unpackNumbers(ValueRep rep, const NumericType& t) {
    Numbers n{t.scalar, t.shape, rep.isArray(), emptyNumberData(t.scalar)};
    unsigned per = componentCount(t.shape);
    std::visit([&](auto& data) { fillNumbers(data, rep, t, per, n.array); }, n.data);
    return n;
  }

  // Handles three layouts: a value inside the descriptor, a single value at an offset, and an
  // array at an offset, either plain or compressed. `out` must be empty on entry, since the plain
  // layouts append to it and the compressed ones replace it.
  template <class Out>
  void fillNumbers(std::vector<Out>& out, ValueRep rep, const NumericType& t, unsigned per,
                   bool array) {
    if (rep.isInlined()) {
      if (array) return;  // empty arrays are inlined
      uint32_t bits = static_cast<uint32_t>(rep.payload());
      char raw[8] = {};
      std::memcpy(raw, &bits, 4);
      if (t.shape == Shape::Scalar) {
        // Wide scalars are inlined in their narrower kind: 32-bit integers, float for double.
        switch (t.scalar) {
          // The narrow kind decides how the upper bits are filled: 0xffffffff reads as -1 for
          // Int64, and as 4294967295 for UInt64 below.
          case Scalar::Int64:
            out.push_back(static_cast<Out>(storedScalar<int64_t>(raw, Scalar::Int)));
            break;
          case Scalar::UInt64:
            out.push_back(static_cast<Out>(storedScalar<uint64_t>(raw, Scalar::UInt)));
            break;
          case Scalar::Double:
          case Scalar::TimeCode:
            out.push_back(static_cast<Out>(storedScalar<double>(raw, Scalar::Float)));
            break;
          default:
            out.push_back(storedScalar<Out>(raw, t.scalar));
        }
        return;
      }
      // Vectors inline as one signed byte a component; matrices inline their diagonal.
      bool matrix = t.shape == Shape::Mat2 || t.shape == Shape::Mat3 || t.shape == Shape::Mat4;
      // `dim` is the number of bytes used: the diagonal of a matrix, or the components of a
      // vector. The descriptor gives only 4 bytes, so nothing wider can be inlined.
      unsigned dim = matrix ? (t.shape == Shape::Mat2 ? 2 : t.shape == Shape::Mat3 ? 3 : 4) : per;
      if (dim > 4) fail("inlined value too wide");
      for (unsigned i = 0; i < per; ++i) {
        // Diagonal elements lie dim + 1 apart. In a Mat3 the elements 0, 4 and 8 take bytes 0, 1
        // and 2, and the others get source 4, which means zero. A vector with bytes 1, 0, 255
        // becomes (1, 0, -1).
        unsigned source = matrix ? (i % (dim + 1) == 0 ? i / (dim + 1) : 4) : i;
        out.push_back(source < 4 ? static_cast<Out>(static_cast<int8_t>(raw[source])) : Out{});
      }
      return;
    }
    ByteReader r = at(rep.payload());
    if (!array) {
      readStored(r, out, per, t.scalar, t.stored);
      return;
    }
    uint64_t count = arrayCount(r);
    if (count > limits::kArrayElements)
      throw ReadError(std::string(kLimitPrefix) + "more than " +
                      std::to_string(limits::kArrayElements) + " elements in one array of " +
                      location_);
    uint64_t scalars = count * per;
    if (!rep.isCompressed() || count < crate::kMinCompressedArraySize) {
      if (scalars > r.remaining() / t.stored)
        fail("an array claims more elements than the file holds");
      // Charged by the size in memory, which is larger than in the file for the kinds that widen.
      charge(scalars * sizeof(Out));
      readStored(r, out, static_cast<size_t>(scalars), t.scalar, t.stored);
      return;
    }
    if (per != 1) fail("compressed arrays hold scalars only");
    // This must be decided at compile time, because make_signed_t is not defined for
    // floating-point types.
    if constexpr (std::is_integral_v<Out>) {
      // Integers of 4 and 8 bytes are coded as signed ones; unsigned kinds keep their bits.
      if (t.stored != sizeof(Out)) fail("compressed array of an unexpected kind");
      out = crate::readCompressedInts<std::make_signed_t<Out>, Out>(r, count);
      charge(count * sizeof(Out));
    } else {
      if (!version_.atLeast(0, 6, 0)) fail("compressed floating-point array in an older file");
      // One byte names the coding: 'i' for values stored as integers, 't' for a table of values
      // followed by an index for each element. With a table of 0.5 and 2.0, the indexes 1, 0, 0
      // give 2.0, 0.5, 0.5.
      char code = static_cast<char>(r.read<int8_t>());
      if (code == 'i') {
        out = crate::readCompressedInts<int32_t, Out>(r, count);
        charge(count * sizeof(Out));
        // A half has 11 significant bits, so an integer such as 2049 has no exact half. Rounding
        // keeps such elements to values a half can hold.
        if (t.scalar == Scalar::Half)
          for (Out& x : out) x = static_cast<Out>(roundToHalf(static_cast<float>(x)));
      } else if (code == 't') {
        uint32_t tableSize = r.read<uint32_t>();
        if (tableSize > r.remaining() / t.stored)
          fail("a lookup table claims more entries than the file holds");
        std::vector<Out> table;
        readStored(r, table, tableSize, t.scalar, t.stored);
        auto indexes = crate::readCompressedInts<int32_t, uint32_t>(r, count);
        charge(count * sizeof(Out));
        out.resize(indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
          // The indexes are read as unsigned, so a negative one in the file is large here and is
          // refused too.
          if (indexes[i] >= table.size()) fail("lookup table index out of range");
          out[i] = table[indexes[i]];
        }
      } else {
        fail("unknown array coding");
      }
    }
  }

  // Appends `scalars` stored scalars: copied whole where the model keeps them as stored, else
  // converted one by one.
  template <class Out>
  void readStored(ByteReader& r, std::vector<Out>& out, size_t scalars, Scalar scalar,
                  unsigned stored) {
    // `scalars` counts components and not elements: one Vec3f is 3 scalars of 4 bytes and reads 12
    // bytes.
    std::string_view raw = r.readBytes(uint64_t{scalars} * stored);
    if (keptAsStored<Out>(scalar)) {
      out.insert(out.end(), StoredScalars<Out>(raw.data()),
                 StoredScalars<Out>(raw.data() + raw.size()));
      return;
    }
    // New values go after those already in `out`. One resize followed by writes through a pointer
    // avoids growing the vector item by item.
    size_t first = out.size();
    out.resize(first + scalars);
    Out* dst = out.data() + first;
    for (size_t i = 0; i < scalars; ++i)
      dst[i] = storedScalar<Out>(raw.data() + i * stored, scalar);
  }

  // Reads the dictionary at the reader's position, and the reader past it.
  Dictionary readDictionary(ByteReader& r) {
    // A dictionary whose entries are still being read. It has its own reader because nested
    // dictionaries lie elsewhere in the file, and the outer one must later go on right after the
    // descriptor that led there.
    struct OpenDictionary {
      ByteReader reader;
      uint64_t left;
      std::string key;  // in the dictionary that holds it
      std::vector<DictEntry> entries;
    };
    std::vector<OpenDictionary> open;
    // An entry takes at least 12 bytes: a 4-byte key index and an 8-byte offset or descriptor.
    uint64_t count = vectorCount(r, 12);
    open.push_back({r, count, {}, {}});
    while (true) {
      // Pushing or popping below makes this reference invalid, so what is still needed is moved
      // out first, and each round takes the reference anew.
      OpenDictionary& top = open.back();
      if (top.left == 0) {
        Dictionary done = Dictionary::fromEntries(std::move(top.entries));
        std::string key = std::move(top.key);
        if (open.size() == 1) {
          // The entries were read through a copy of `r`, so the caller's reader has to be moved
          // on. In a list of references the next one starts right after this dictionary.
          r.seek(top.reader.tell());
          return done;
        }
        // A finished inner dictionary becomes an entry of the one around it, under the key saved
        // when it was opened.
        open.pop_back();
        open.back().entries.push_back(DictEntry{std::move(key), std::move(done)});
        continue;
      }
      --top.left;
      std::string key = string(top.reader.read<uint32_t>());
      ValueRep rep = readIndirectRep(top.reader);
      // Stored dictionaries are opened on the stack here, because unpackNested would call this
      // function again. An inlined one is empty and can go through unpackNested.
      if (rep.type() == Type::Dictionary && !rep.isInlined()) {
        if (open.size() >= limits::kValueNesting)
          throw ReadError(std::string(kLimitPrefix) + "values in " + location_ +
                          " nest more than " + std::to_string(limits::kValueNesting) +
                          " levels deep");
        // The same flat charge that unpackValue makes, which this value does not pass through.
        charge(16);
        ByteReader inner = at(rep.payload());
        uint64_t innerCount = vectorCount(inner, 12);
        open.push_back({std::move(inner), innerCount, std::move(key), {}});
        continue;
      }
      // An entry whose kind is not kept is dropped with its key.
      if (auto v = unpackNested(rep))
        top.entries.push_back(DictEntry{std::move(key), std::move(*v)});
    }
  }

  LayerOffset readLayerOffset(ByteReader& r) {
    LayerOffset o;
    o.offset = r.read<double>();
    o.scale = r.read<double>();
    return o;
  }

  Reference readReference(ByteReader& r) {
    Reference ref;
    ref.assetPath = string(r.read<uint32_t>());
    ref.primPath = pathOrEmpty(r.read<uint32_t>());
    ref.layerOffset = readLayerOffset(r);
    ref.customData = readDictionary(r);
    return ref;
  }

  Payload readPayload(ByteReader& r) {
    Payload p;
    p.assetPath = string(r.read<uint32_t>());
    p.primPath = pathOrEmpty(r.read<uint32_t>());
    // Older files store no offset with a payload. Reading one there would consume the bytes of the
    // next item, so the default is left in place.
    if (version_.atLeast(0, 8, 0)) p.layerOffset = readLayerOffset(r);
    return p;
  }

  // Arcs to a layer's default prim store the empty path, which the table keeps empty.
  Path pathOrEmpty(uint32_t index) const {
    if (index >= paths_.size()) fail("path index " + std::to_string(index) + " out of range");
    return paths_[index];
  }

  // `readItem` must read from this same `r`, as the lambdas in unpackValue do by capturing it by
  // reference; the counts and the items follow each other in one run of bytes.
  template <class Op, class ReadItem>
  Op readListOp(ByteReader& r, ReadItem readItem) {
    Op op;
    uint8_t header = r.read<uint8_t>();
    op.isExplicit = header & crate::kIsExplicit;
    auto list = [&](uint8_t bit, auto& items) {
      // A list whose bit is not set has no count in the file either, so nothing may be read for
      // it.
      if (!(header & bit)) return;
      for (uint64_t n = vectorCount(r, 4); n--;) items.push_back(readItem());
    };
    // The lists lie in the file in this order, which is not the order of their bits. Each call
    // reads on from where the last one stopped, so the calls cannot be rearranged.
    list(crate::kHasExplicitItems, op.explicitItems);
    list(crate::kHasAddedItems, op.addedItems);
    list(crate::kHasPrependedItems, op.prependedItems);
    list(crate::kHasAppendedItems, op.appendedItems);
    list(crate::kHasDeletedItems, op.deletedItems);
    list(crate::kHasOrderedItems, op.orderedItems);
    return op;
  }

  Value readTimeSamples(ByteReader& r) {
    // The times come first, behind an offset or directly. A second offset follows, which leads to
    // a count and one 8-byte descriptor for each time.
    auto times = unpackNested(readIndirectRep(r));
    const Numbers* t = times ? times->get<Numbers>() : nullptr;
    if (!t || !std::holds_alternative<std::vector<double>>(t->data))
      fail("time sample times are not doubles");
    const auto& timeList = std::get<std::vector<double>>(t->data);
    size_t start = r.tell();
    int64_t offset = r.read<int64_t>();
    // Like the offset in readIndirectRep, this one counts from its own position and must at least
    // step over itself. It is signed, so this test also refuses negative values before the cast.
    if (offset < 8 || static_cast<uint64_t>(offset) > r.size() - start)
      fail("time sample values lie past the end");
    r.seek(start + static_cast<uint64_t>(offset));
    uint64_t count = r.read<uint64_t>();
    if (count != timeList.size() || count > r.remaining() / 8) fail("time sample counts disagree");
    TimeSamples out;
    for (uint64_t i = 0; i < count; ++i) {
      ValueRep rep{r.read<uint64_t>()};
      auto v = unpackNested(rep);
      // A sample of a kind that is not kept becomes a block and is not skipped. Leaving it out
      // would let the value before it hold on through its time.
      out.samples.push_back(TimeSample{timeList[i], v ? std::move(*v) : Value(ValueBlock{})});
    }
    return out;
  }

  struct FieldEntry {
    // The index of the field's name in the token table.
    uint32_t name = 0;
    ValueRep rep;
  };

  std::string_view bytes_;
  std::string location_;
  std::string damaged_;
  ByteReader file_;
  crate::Version version_;
  std::vector<std::pair<std::string, Section>> sections_;
  std::vector<std::string> tokens_;
  // For each string, the index of its token.
  std::vector<uint32_t> strings_;
  std::vector<FieldEntry> fields_;
  // Runs of indexes into `fields_`, each run closed by kFieldSetEnd.
  std::vector<uint32_t> fieldSets_;
  // Indexed by the slot numbers that specs and values use, not by the order of the path tree.
  std::vector<Path> paths_;
  // Bytes charged so far, over all values of the layer.
  uint64_t valueBytes_ = 0;
};

}  // namespace

// Each call makes a reader of its own, so neither tables nor charges carry over from one layer to
// the next.
Layer readCrateLayer(std::string_view bytes, std::string_view location) {
  return CrateReader(bytes, location).read();
}

}  // namespace usd
