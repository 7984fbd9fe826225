/*
 * Serialises a Layer into a binary crate file held in a string. writeCrateLayer runs a CrateWriter
 * once: it reserves the header, numbers the paths, packs field values into the output, then
 * appends the sections, the table of contents and finally the header contents. Packing yields
 * ValueRep descriptors that hold either a small value or its byte offset in the output. On the
 * way, tokens, strings, fields and field sets are collected in tables without duplicates, and
 * these tables are what the sections write out. Paths must therefore be collected before values
 * are packed, and tokens must be complete before the TOKENS section is written.
 */
#include "crate_writer.hpp"

#include <lz4.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "formats/crate/crate_format.hpp"
#include "layer/field_table.hpp"
#include "layer/half.hpp"

namespace usd::tools {

using crate::Type;
using crate::ValueRep;

// Returns a zero byte followed by a single LZ4 block. The buffer is sized for LZ4's worst case
// plus that leading byte, then cut to the length really used. LZ4 reports failure as a result of
// zero or less, which becomes an exception here.
std::string fastCompress(std::string_view data) {
  std::string out(1 + static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))), '\0');
  int n = LZ4_compress_default(data.data(), out.data() + 1, static_cast<int>(data.size()),
                               static_cast<int>(out.size() - 1));
  if (n <= 0) throw std::runtime_error("LZ4 compression failed");
  out.resize(1 + static_cast<size_t>(n));
  return out;
}

// Packs integers as differences from their predecessor, starting from 0. The result is the most
// frequent difference in full width, then a 2-bit code per value, then the differences that are
// not the common one, in the narrowest of three widths. For {5, 6, 7, 9} as int32_t the
// differences are 5, 1, 1, 2 and the common one is 1; the codes 1, 0, 0, 1 make the byte 0x41, and
// 5 and 2 follow as single bytes, 7 bytes in total.
template <class Int>
std::string encodeInts(const std::vector<Int>& values) {
  using Wide = std::make_unsigned_t<Int>;
  using Small = std::conditional_t<sizeof(Int) == 4, int8_t, int16_t>;
  using Medium = std::conditional_t<sizeof(Int) == 4, int16_t, int32_t>;
  std::vector<Int> deltas;
  Wide previous = 0;
  std::map<Int, size_t> frequency;
  for (Int v : values) {
    // Subtracting as unsigned makes wrap-around well defined, where a signed overflow would not
    // be. Going from the largest int32_t to the smallest, for instance, gives a difference of 1,
    // and a reader that adds with the same wrap gets the value back.
    Int d = static_cast<Int>(static_cast<Wide>(v) - previous);
    previous = static_cast<Wide>(v);
    deltas.push_back(d);
    ++frequency[d];
  }
  Int common = 0;
  size_t best = 0;
  // The map runs in ascending order and the comparison is strict, so on a tie the smallest
  // difference wins and the output is the same for the same input. With no values, common stays 0.
  for (auto [d, n] : frequency)
    if (n > best) best = n, common = d;
  // Four codes share a byte, rounded up: 5 values need (10 + 7) / 8 = 2 bytes. The zero fill
  // matters, because codes are OR-ed in later while the differences are appended behind this
  // block.
  std::string out(sizeof(Int) + (values.size() * 2 + 7) / 8, '\0');
  std::memcpy(out.data(), &common, sizeof(Int));
  for (size_t i = 0; i < deltas.size(); ++i) {
    Int d = deltas[i];
    unsigned code;
    auto put = [&](auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    // This test has to come first, since a common difference takes no bytes beyond its code,
    // however large it is.
    if (d == common) {
      code = 0;
    } else if (d >= std::numeric_limits<Small>::min() && d <= std::numeric_limits<Small>::max()) {
      code = 1;
      put(static_cast<Small>(d));
    } else if (d >= std::numeric_limits<Medium>::min() && d <= std::numeric_limits<Medium>::max()) {
      code = 2;
      put(static_cast<Medium>(d));
    } else {
      code = 3;
      put(d);
    }
    // Value i uses two bits of byte i / 4, lowest bits first. Value 5 goes into bits 2 and 3 of
    // the second code byte.
    out[sizeof(Int) + i / 4] =
        static_cast<char>(out[sizeof(Int) + i / 4] | (code << ((i % 4) * 2)));
  }
  return out;
}

// The template body lives in this source file, so other files can link against just these two
// instantiations. Another integer type needs a line here.
template std::string encodeInts<int32_t>(const std::vector<int32_t>&);
template std::string encodeInts<int64_t>(const std::vector<int64_t>&);

namespace {

// The file type of a value together with the number of bytes one component takes there, not the
// size of the whole vector or matrix.
struct NumericInfo {
  Type type;
  unsigned stored;
};

// Chooses the file type from shape and scalar. Within pick, a scalar that is neither half nor
// float falls through to the double variant, and matrices are given as doubles without looking at
// the scalar. A combination that leaves the switch ends in the exception.
NumericInfo numericInfo(const Numbers& n) {
  auto pick = [&](Type h, Type f, Type d) {
    return n.scalar == Scalar::Half    ? NumericInfo{h, 2}
           : n.scalar == Scalar::Float ? NumericInfo{f, 4}
                                       : NumericInfo{d, 8};
  };
  switch (n.shape) {
    case Shape::Scalar:
      switch (n.scalar) {
        case Scalar::Bool:
          return {Type::Bool, 1};
        case Scalar::UChar:
          return {Type::UChar, 1};
        case Scalar::Int:
          return {Type::Int, 4};
        case Scalar::UInt:
          return {Type::UInt, 4};
        case Scalar::Int64:
          return {Type::Int64, 8};
        case Scalar::UInt64:
          return {Type::UInt64, 8};
        case Scalar::Half:
          return {Type::Half, 2};
        case Scalar::Float:
          return {Type::Float, 4};
        case Scalar::Double:
          return {Type::Double, 8};
        case Scalar::TimeCode:
          return {Type::TimeCode, 8};
      }
      break;
    case Shape::Vec2:
      return n.scalar == Scalar::Int ? NumericInfo{Type::Vec2i, 4}
                                     : pick(Type::Vec2h, Type::Vec2f, Type::Vec2d);
    case Shape::Vec3:
      return n.scalar == Scalar::Int ? NumericInfo{Type::Vec3i, 4}
                                     : pick(Type::Vec3h, Type::Vec3f, Type::Vec3d);
    case Shape::Vec4:
      return n.scalar == Scalar::Int ? NumericInfo{Type::Vec4i, 4}
                                     : pick(Type::Vec4h, Type::Vec4f, Type::Vec4d);
    case Shape::Mat2:
      return {Type::Matrix2d, 8};
    case Shape::Mat3:
      return {Type::Matrix3d, 8};
    case Shape::Mat4:
      return {Type::Matrix4d, 8};
    case Shape::Quat:
      return pick(Type::Quath, Type::Quatf, Type::Quatd);
  }
  throw std::runtime_error("no binary type for this value");
}

// Fields whose token lists are stored as plain vectors rather than token arrays.
bool isTokenVectorField(std::string_view name) {
  return name == fields::kPrimChildren || name == fields::kProperties ||
         name == fields::kVariantSetChildren || name == fields::kVariantChildren ||
         name == fields::kPrimOrder || name == fields::kPropertyOrder;
}

// Single-use writer. Most tables come as a pair: a vector in order of first use, which is written
// to the file, and a map from content to index, which finds duplicates. It keeps a reference to
// the layer, so the layer has to outlive it.
class CrateWriter {
 public:
  explicit CrateWriter(const Layer& layer) : layer_(layer) {}

  std::string write() {
    // The header space is claimed first so that offsets taken while packing are already final file
    // positions. Its contents are filled in at the very end, when the place of the table of
    // contents is known.
    out_.assign(crate::kHeaderSize, '\0');
    token("");  // index 0 is never a property name, whose index is stored negated
    // Must run before packing, because path() throws for a path that has no index yet.
    collectPaths();
    std::vector<uint32_t> specPaths, specSets, specTypes;
    for (const auto& [path, spec] : layer_.specs) {
      std::vector<uint32_t> set;
      // pack may append the value's bytes to out_ right away and hand back a descriptor with their
      // offset. Fields with the same name and the same inline value share one entry, while values
      // written out separately have different offsets and stay apart.
      for (const Field& f : spec.fields()) set.push_back(field(f.name, pack(f.value, f.name)));
      // Sets of differing length lie back to back in fieldSets_, and this marker is what separates
      // them.
      set.push_back(crate::kFieldSetEnd);
      specPaths.push_back(pathIndex_.at(path.text()));
      specSets.push_back(fieldSet(set));
      specTypes.push_back(static_cast<uint32_t>(spec.type));
    }
    align();
    // Token texts are joined with a zero byte after each one. Both the joined and the compressed
    // size are stored ahead of the data.
    section("TOKENS", [&] {
      std::string all;
      for (const auto& t : tokens_) all += t + '\0';
      std::string packed = fastCompress(all);
      put<uint64_t>(tokens_.size());
      put<uint64_t>(all.size());
      put<uint64_t>(packed.size());
      out_ += packed;
    });
    section("STRINGS", [&] {
      put<uint64_t>(strings_.size());
      for (uint32_t s : strings_) put<uint32_t>(s);
    });
    section("FIELDS", [&] {
      put<uint64_t>(fields_.size());
      std::vector<int32_t> names;
      std::string reps;
      // Names and descriptors are split into two columns, since the small name indices suit the
      // integer coding and the 8-byte descriptors go to LZ4 as they are.
      for (const auto& [name, rep] : fields_) {
        names.push_back(static_cast<int32_t>(name));
        reps.append(reinterpret_cast<const char*>(&rep), 8);
      }
      putInts(names);
      std::string packed = fastCompress(reps);
      put<uint64_t>(packed.size());
      out_ += packed;
    });
    section("FIELDSETS", [&] {
      put<uint64_t>(fieldSets_.size());
      putInts(std::vector<int32_t>(fieldSets_.begin(), fieldSets_.end()));
    });
    section("PATHS", [&] {
      // The two counts can differ: the empty path has a table index but no node in the tree.
      put<uint64_t>(pathTable_.size());
      put<uint64_t>(treeIndexes_.size());
      putInts(treeIndexes_);
      putInts(treeElements_);
      putInts(treeJumps_);
    });
    // Three parallel columns with one entry per spec, in the order in which the loop above visited
    // the specs.
    section("SPECS", [&] {
      put<uint64_t>(specPaths.size());
      putInts(std::vector<int32_t>(specPaths.begin(), specPaths.end()));
      putInts(std::vector<int32_t>(specSets.begin(), specSets.end()));
      putInts(std::vector<int32_t>(specTypes.begin(), specTypes.end()));
    });
    uint64_t toc = out_.size();
    put<uint64_t>(sections_.size());
    for (const auto& [name, start, size] : sections_) {
      std::string padded = name;
      // Names take a fixed width in the table of contents, so shorter ones are filled up with zero
      // bytes.
      padded.resize(crate::kSectionNameSize, '\0');
      out_ += padded;
      put<uint64_t>(start);
      put<uint64_t>(size);
    }
    std::memcpy(out_.data(), crate::kMagic, 8);
    // Time code values need version 0.9.0; without them 0.8.0 is read more widely.
    out_[8] = 0, out_[9] = holdsTimeCodes_ ? 9 : 8, out_[10] = 0;
    // Points the header at the table of contents, which lies behind the last section.
    std::memcpy(out_.data() + 16, &toc, 8);
    // Leaves out_ in a moved-from state, another reason why write() can run once per object. A
    // member is not moved from by a plain return, hence the explicit std::move.
    return std::move(out_);
  }

 private:
  // Copies the value in the machine's own byte order. Calls that name the type, as in
  // put<uint32_t>, fix the width in the file regardless of the argument's type.
  template <class T>
  void put(T v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // Writes the compressed size in bytes but not how many integers there are, so callers put the
  // count in the file themselves.
  template <class Int>
  void putInts(const std::vector<Int>& values) {
    std::string packed = fastCompress(encodeInts(values));
    put<uint64_t>(packed.size());
    out_ += packed;
  }
  void align() {
    while (out_.size() % 8) out_ += '\0';
  }
  template <class Fn>
  void section(const char* name, Fn fn) {
    // The start is a multiple of 8, as write() aligns before the first section and each section
    // aligns after itself. The size is recorded before that padding and so covers just the real
    // content.
    uint64_t start = out_.size();
    fn();
    sections_.push_back({name, start, out_.size() - start});
    align();
  }

  // try_emplace inserts the next free index only if the text is new, so the map and tokens_ grow
  // together and an index stays valid for the whole run.
  uint32_t token(const std::string& t) {
    auto [it, inserted] = tokenIndex_.try_emplace(t, static_cast<uint32_t>(tokens_.size()));
    if (inserted) tokens_.push_back(t);
    return it->second;
  }
  // Strings are stored in two steps: the result is a position in strings_, whose entry is in turn
  // a token index. It must not be mixed up with the result of token().
  uint32_t string(const std::string& s) {
    uint32_t t = token(s);
    auto [it, inserted] = stringIndex_.try_emplace(t, static_cast<uint32_t>(strings_.size()));
    if (inserted) strings_.push_back(t);
    return it->second;
  }
  uint32_t field(const std::string& name, ValueRep rep) {
    auto key = std::make_pair(token(name), rep.bits);
    auto [it, inserted] = fieldIndex_.try_emplace(key, static_cast<uint32_t>(fields_.size()));
    if (inserted) fields_.push_back(key);
    return it->second;
  }
  // Returns the position in fieldSets_ where the set begins, not its ordinal number. After a first
  // set of three entries, marker included, the next one gets 3.
  uint32_t fieldSet(const std::vector<uint32_t>& set) {
    auto [it, inserted] = fieldSetIndex_.try_emplace(set, static_cast<uint32_t>(fieldSets_.size()));
    if (inserted) fieldSets_.insert(fieldSets_.end(), set.begin(), set.end());
    return it->second;
  }
  uint32_t path(const Path& p) {
    auto it = pathIndex_.find(p.text());
    if (it == pathIndex_.end()) throw std::runtime_error("path not collected: " + p.text());
    return it->second;
  }

  // ---- the path tree ----

  void notePath(const Path& p) {
    if (p.empty()) {
      needsEmptyPath_ = true;
      return;
    }
    // Adds the path and its ancestors. Whoever inserted a path also inserted what lies above it,
    // so the walk can stop at the first one already present: with the root in place, /A/B.x adds
    // /A/B.x, /A/B and /A.
    for (Path q = p; !q.empty(); q = q.parent()) {
      if (!allPaths_.insert(q).second) break;
    }
  }

  // Looks for paths inside a value, going down into dictionaries and time samples. A new value
  // type that holds paths needs a branch here, or path() will throw when the value is packed.
  void noteValuePaths(const Value& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Path>) notePath(x);
          if constexpr (std::is_same_v<T, PathList>)
            for (const auto& p : x.items) notePath(p);
          if constexpr (std::is_same_v<T, Payload>) notePath(x.primPath);
          if constexpr (std::is_same_v<T, PathListOp> || std::is_same_v<T, ReferenceListOp> ||
                        std::is_same_v<T, PayloadListOp>) {
            for (auto* list : {&x.explicitItems, &x.addedItems, &x.deletedItems, &x.orderedItems,
                               &x.prependedItems, &x.appendedItems})
              for (const auto& item : *list) {
                if constexpr (std::is_same_v<T, PathListOp>)
                  notePath(item);
                else
                  notePath(item.primPath);
              }
          }
          if constexpr (std::is_same_v<T, Dictionary>)
            for (const auto& e : x.entries) noteValuePaths(e.value);
          if constexpr (std::is_same_v<T, TimeSamples>)
            for (const auto& s : x.samples) noteValuePaths(s.value);
        },
        v.v);
  }

  void collectPaths() {
    // Present even for an empty layer, because encodeTree starts from it.
    allPaths_.insert(Path::root());
    for (const auto& [p, spec] : layer_.specs) {
      notePath(p);
      for (const Field& f : spec.fields()) noteValuePaths(f.value);
    }
    std::map<Path, std::vector<Path>> children;
    // Grouping in set order keeps siblings sorted, so tree order and path order follow the same
    // comparison.
    for (const Path& p : allPaths_)
      if (!p.isRoot()) children[p.parent()].push_back(p);
    for (const Path& p : allPaths_) {
      pathIndex_[p.text()] = static_cast<uint32_t>(pathTable_.size());
      pathTable_.push_back(p);
    }
    // Added after the regular paths, so their indices do not shift when a reference or payload
    // without a prim path needs it.
    if (needsEmptyPath_) {
      pathIndex_[""] = static_cast<uint32_t>(pathTable_.size());
      pathTable_.push_back(Path());
    }
    encodeTree(Path::root(), children, false);
  }

  // Depth-first: a node, then its children; each node says where its next sibling is.
  void encodeTree(const Path& node, std::map<Path, std::vector<Path>>& children, bool hasSibling) {
    // Remembered because the jump depends on how many nodes the subtree adds, which is known only
    // after the recursion below.
    size_t at = treeIndexes_.size();
    treeIndexes_.push_back(static_cast<int32_t>(pathIndex_.at(node.text())));
    std::string element;
    if (!node.isRoot()) {
      std::string parentText = node.parent().text();
      // Keeps the part of the path that the parent lacks, without its separator: /A/B under /A
      // gives B, /A.x gives x, and /A{v=one} gives {v=one} with the braces left in.
      element = node.text().substr(parentText.size());
      if (element[0] == '/' || element[0] == '.') element.erase(0, 1);
    }
    int32_t tok = node.isRoot() ? 0 : static_cast<int32_t>(token(element));
    // The sign alone tells a property from a prim or variant, which is why index 0 may not belong
    // to a property name.
    treeElements_.push_back(node.isProperty() ? -tok : tok);
    treeJumps_.push_back(0);
    // operator[] creates an empty list for a leaf, so the map cannot be const. References into a
    // std::map survive the insertions made by the recursion.
    auto& kids = children[node];
    for (size_t i = 0; i < kids.size(); ++i) encodeTree(kids[i], children, i + 1 < kids.size());
    bool hasChild = !kids.empty();
    // A positive jump is the distance to the next sibling, -1 means a child but no sibling, 0 a
    // sibling but no child, and -2 neither. For a root with A, A/B and C the nodes are numbered 0
    // to 3, and the jumps are -1, 2, -2, -2.
    int32_t jump = hasChild && hasSibling ? static_cast<int32_t>(treeIndexes_.size() - at)
                   : hasChild             ? -1
                   : hasSibling           ? 0
                                          : -2;
    treeJumps_[at] = jump;
  }

  // ---- values ----

  uint64_t here() {
    align();
    return out_.size();
  }

  // Overload resolution on the held type selects the packOne that does the work. The field name
  // matters just for text lists, whose layout depends on it.
  ValueRep pack(const Value& value, const std::string& fieldName) {
    return std::visit([&](const auto& v) { return packOne(v, fieldName); }, value.v);
  }

  ValueRep packOne(const ValueBlock&, const std::string&) {
    return ValueRep::make(Type::ValueBlock, true, false, 0);
  }

  // A single value goes into the descriptor if it fits and is written out otherwise. An array is
  // written as its element count followed by either plain components or, for long arrays of
  // scalars, one of the compressed forms.
  ValueRep packOne(const Numbers& n, const std::string&) {
    NumericInfo info = numericInfo(n);
    size_t count = n.size();
    unsigned per = componentCount(n.shape);
    // Noted for values at any depth, because write() picks the file version from it after packing
    // is done.
    if (n.scalar == Scalar::TimeCode) holdsTimeCodes_ = true;
    if (!n.array) {
      if (auto inlined = inlineNumbers(n, info)) return *inlined;
      uint64_t at = here();
      for (size_t i = 0; i < count; ++i) putScalar(n, i, info.stored);
      return ValueRep::make(info.type, false, false, at);
    }
    // An empty array has nothing to point at, so the descriptor alone represents it.
    if (count == 0) return ValueRep::make(info.type, true, true, 0);
    size_t elements = count / per;
    uint64_t at = here();
    put<uint64_t>(elements);
    bool compressible = per == 1 && elements >= crate::kMinCompressedArraySize &&
                        n.scalar != Scalar::Bool && n.scalar != Scalar::UChar;
    if (!compressible) {
      for (size_t i = 0; i < count; ++i) putScalar(n, i, info.stored);
      return ValueRep::make(info.type, false, true, at);
    }
    ValueRep rep = ValueRep::make(info.type, false, true, at);
    rep.bits |= ValueRep::kCompressed;
    // The 64-bit vectors are read directly and in full width. An unsigned value above the signed
    // range keeps its bits and merely looks negative in between.
    if (n.scalar == Scalar::Int64 || n.scalar == Scalar::UInt64) {
      std::vector<int64_t> v;
      for (size_t i = 0; i < count; ++i)
        v.push_back(static_cast<int64_t>(
            std::get_if<std::vector<int64_t>>(&n.data)
                ? std::get<std::vector<int64_t>>(n.data)[i]
                : static_cast<int64_t>(std::get<std::vector<uint64_t>>(n.data)[i])));
      putInts(v);
      return rep;
    }
    if (n.scalar == Scalar::Int || n.scalar == Scalar::UInt) {
      std::vector<int32_t> v;
      for (size_t i = 0; i < count; ++i)
        v.push_back(static_cast<int32_t>(static_cast<int64_t>(n.at(i))));
      putInts(v);
      return rep;
    }
    // Floating point: integers when every value is one, else a table when values repeat.
    bool integral = true;
    std::map<double, int32_t> distinct;
    for (size_t i = 0; i < count; ++i) {
      double d = n.at(i);
      // The bound keeps the later cast to int32_t in range. Infinity fails it, and NaN fails the
      // comparison with its own floor.
      if (!(d == std::floor(d) && std::fabs(d) < 2147483647.0)) integral = false;
      // The size is taken before the insertion, so distinct values are numbered 0, 1, 2 in order
      // of first appearance.
      distinct.try_emplace(d, static_cast<int32_t>(distinct.size()));
    }
    if (integral) {
      put<int8_t>('i');
      std::vector<int32_t> v;
      for (size_t i = 0; i < count; ++i) v.push_back(static_cast<int32_t>(n.at(i)));
      putInts(v);
      return rep;
    }
    // The table pays off when a value is used four times on average: 32 elements may have up to 8
    // distinct values, and 9 are too many.
    if (distinct.size() * 4 <= count) {
      put<int8_t>('t');
      std::vector<double> table(distinct.size());
      // The map is sorted by value, so the table is filled by the stored index to restore the
      // order of first appearance that the indices refer to.
      for (auto [d, i] : distinct) table[static_cast<size_t>(i)] = d;
      put<uint32_t>(static_cast<uint32_t>(table.size()));
      for (double d : table) putScalarValue(n.scalar, d, info.stored);
      std::vector<int32_t> v;
      for (size_t i = 0; i < count; ++i) v.push_back(distinct.at(n.at(i)));
      putInts(v);
      return rep;
    }
    // Neither: stored plainly after all.
    out_.resize(at);
    put<uint64_t>(elements);
    for (size_t i = 0; i < count; ++i) putScalar(n, i, info.stored);
    return ValueRep::make(info.type, false, true, at);
  }

  // Tries to fit the value into 32 bits of the descriptor and returns nullopt when it would not
  // come back exactly, which makes packOne write it out in full.
  std::optional<ValueRep> inlineNumbers(const Numbers& n, const NumericInfo& info) {
    // Accepts values of up to four bytes; a half fills two of them and the rest stay zero.
    auto bits32 = [](auto v) {
      uint32_t b = 0;
      std::memcpy(&b, &v, sizeof v);
      return uint64_t{b};
    };
    if (n.shape == Shape::Scalar) {
      double d = n.at(0);
      switch (n.scalar) {
        case Scalar::Bool:
        case Scalar::UChar:
        case Scalar::Int:
          return ValueRep::make(info.type, true, false, bits32(static_cast<int32_t>(d)));
        case Scalar::UInt:
          return ValueRep::make(info.type, true, false, bits32(static_cast<uint32_t>(d)));
        case Scalar::Half:
          return ValueRep::make(info.type, true, false, bits32(floatToHalf(static_cast<float>(d))));
        case Scalar::Float:
          return ValueRep::make(info.type, true, false, bits32(static_cast<float>(d)));
        case Scalar::Int64: {
          int64_t v = std::get<std::vector<int64_t>>(n.data)[0];
          // Compares the value with its narrowed copy: -1 passes, while 5000000000 changes when
          // narrowed and has to be written out.
          if (v != static_cast<int32_t>(v)) return std::nullopt;
          return ValueRep::make(info.type, true, false, bits32(static_cast<int32_t>(v)));
        }
        case Scalar::UInt64: {
          uint64_t v = std::get<std::vector<uint64_t>>(n.data)[0];
          if (v > 0xffffffffu) return std::nullopt;
          return ValueRep::make(info.type, true, false, bits32(static_cast<uint32_t>(v)));
        }
        case Scalar::TimeCode:
          return std::nullopt;  // OpenUSD reads time codes from their own bytes only
        case Scalar::Double: {
          float f = static_cast<float>(d);
          // A double is stored as a float when that loses nothing: 0.5 qualifies, 0.1 does not.
          // NaN never equals itself and so needs its own exemption.
          if (static_cast<double>(f) != d && !std::isnan(d)) return std::nullopt;
          return ValueRep::make(info.type, true, false, bits32(f));
        }
      }
    }
    // From here on there are just vectors and matrices, which are kept as one signed byte per
    // component or per diagonal element.
    if (n.shape == Shape::Quat) return std::nullopt;
    bool matrix = n.shape == Shape::Mat2 || n.shape == Shape::Mat3 || n.shape == Shape::Mat4;
    unsigned per = componentCount(n.shape);
    unsigned dim = matrix ? (n.shape == Shape::Mat2 ? 2 : n.shape == Shape::Mat3 ? 3 : 4) : per;
    uint8_t bytes[4] = {};
    for (unsigned i = 0; i < per; ++i) {
      double d = n.at(i);
      // In a row-major or column-major square matrix the diagonal entries lie dim + 1 apart. For a
      // 4x4 matrix they are components 0, 5, 10 and 15, which go to bytes 0 to 3, so a scaling by
      // whole numbers from -128 to 127 fits.
      bool diagonal = !matrix || i % (dim + 1) == 0;
      if (!diagonal) {
        if (d != 0) return std::nullopt;
        continue;
      }
      // Fractions, NaN and anything outside the range of int8_t send the whole value to the long
      // form.
      if (d != std::floor(d) || d < -128 || d > 127) return std::nullopt;
      bytes[matrix ? i / (dim + 1) : i] = static_cast<uint8_t>(static_cast<int8_t>(d));
    }
    uint32_t b;
    std::memcpy(&b, bytes, 4);
    return ValueRep::make(info.type, true, false, b);
  }

  // Floating-point scalars are written by their kind, integers by their width in bytes. The 4-byte
  // case goes through int64_t so that negative ints and large unsigned ones both end up with the
  // right bits.
  void putScalarValue(Scalar scalar, double d, unsigned stored) {
    switch (scalar) {
      case Scalar::Half:
        put(floatToHalf(static_cast<float>(d)));
        return;
      case Scalar::Float:
        put(static_cast<float>(d));
        return;
      case Scalar::Double:
      case Scalar::TimeCode:
        put(d);
        return;
      default:
        break;
    }
    if (stored == 1)
      put(static_cast<uint8_t>(d));
    else if (stored == 4)
      put(static_cast<uint32_t>(static_cast<int64_t>(d)));
    else
      put(static_cast<int64_t>(d));
  }

  // 64-bit integers skip the route through double, which would round values above 2^53.
  void putScalar(const Numbers& n, size_t i, unsigned stored) {
    if (auto* u = std::get_if<std::vector<uint64_t>>(&n.data)) return put((*u)[i]);
    if (auto* s = std::get_if<std::vector<int64_t>>(&n.data)) return put((*s)[i]);
    putScalarValue(n.scalar, n.at(i), stored);
  }

  ValueRep packOne(const Texts& t, const std::string& fieldName) {
    Type type = t.kind == TextKind::String  ? Type::String
                : t.kind == TextKind::Token ? Type::Token
                                            : Type::AssetPath;
    // The returned index refers to strings_ for strings and to tokens_ for tokens and single asset
    // paths.
    auto index = [&](const std::string& s) {
      return t.kind == TextKind::String ? string(s) : token(s);
    };
    if (!t.array)
      return ValueRep::make(type, true, false, index(t.items.empty() ? "" : t.items[0]));
    // Comes before the check for an empty array, so an empty list in one of these fields is still
    // written out, with a count of 0.
    if (t.kind == TextKind::Token && isTokenVectorField(fieldName)) {
      uint64_t at = here();
      put<uint64_t>(t.items.size());
      for (const auto& s : t.items) put<uint32_t>(token(s));
      return ValueRep::make(Type::TokenVector, false, false, at);
    }
    if (t.kind == TextKind::String && fieldName == fields::kSubLayers) {
      uint64_t at = here();
      put<uint64_t>(t.items.size());
      for (const auto& s : t.items) put<uint32_t>(string(s));
      return ValueRep::make(Type::StringVector, false, false, at);
    }
    if (t.items.empty()) return ValueRep::make(type, true, true, 0);
    // Array items of asset paths are string indices, where a single asset path is a token.
    uint64_t at = here();
    put<uint64_t>(t.items.size());
    for (const auto& s : t.items) put<uint32_t>(t.kind == TextKind::Token ? token(s) : string(s));
    return ValueRep::make(type, false, true, at);
  }

  // A single path is written as a path vector with one element.
  ValueRep packOne(const Path& p, const std::string&) {
    uint64_t at = here();
    put<uint64_t>(1);
    put<uint32_t>(path(p));
    return ValueRep::make(Type::PathVector, false, false, at);
  }

  ValueRep packOne(const PathList& p, const std::string&) {
    uint64_t at = here();
    put<uint64_t>(p.items.size());
    for (const auto& x : p.items) put<uint32_t>(path(x));
    return ValueRep::make(Type::PathVector, false, false, at);
  }

  // Dictionaries point at each value's descriptor, so the values are written first.
  void putDictionary(const Dictionary& d, const std::vector<ValueRep>& reps) {
    put<uint64_t>(d.entries.size());
    for (size_t i = 0; i < d.entries.size(); ++i) {
      put<uint32_t>(string(d.entries[i].key));
      put<int64_t>(8);
      put<uint64_t>(reps[i].bits);
    }
  }
  std::vector<ValueRep> packEntries(const Dictionary& d) {
    std::vector<ValueRep> reps;
    for (const auto& e : d.entries) reps.push_back(pack(e.value, ""));
    return reps;
  }

  ValueRep packOne(const Dictionary& d, const std::string&) {
    if (d.entries.empty()) return ValueRep::make(Type::Dictionary, true, false, 0);
    // The entries may append bytes of their own, so they are packed before here() fixes the start
    // of the record. The other way round, nested values would land inside it.
    auto reps = packEntries(d);
    uint64_t at = here();
    putDictionary(d, reps);
    return ValueRep::make(Type::Dictionary, false, false, at);
  }

  template <class Op, class PutItem>
  ValueRep packListOp(Type type, const Op& op, PutItem putItem) {
    // The header byte carries one bit per list that is present. Empty lists leave no trace in the
    // data, so without these bits a reader could not tell which list comes next.
    uint8_t header = op.isExplicit ? crate::kIsExplicit : 0;
    if (!op.explicitItems.empty()) header |= crate::kHasExplicitItems;
    if (!op.addedItems.empty()) header |= crate::kHasAddedItems;
    if (!op.prependedItems.empty()) header |= crate::kHasPrependedItems;
    if (!op.appendedItems.empty()) header |= crate::kHasAppendedItems;
    if (!op.deletedItems.empty()) header |= crate::kHasDeletedItems;
    if (!op.orderedItems.empty()) header |= crate::kHasOrderedItems;
    uint64_t at = here();
    put<uint8_t>(header);
    // The order of the lists is part of the layout. putItem may append just the item itself, since
    // the record is already under way.
    for (auto* list : {&op.explicitItems, &op.addedItems, &op.prependedItems, &op.appendedItems,
                       &op.deletedItems, &op.orderedItems}) {
      if (list->empty()) continue;
      put<uint64_t>(list->size());
      for (const auto& item : *list) putItem(item);
    }
    return ValueRep::make(type, false, false, at);
  }

  ValueRep packOne(const TokenListOp& op, const std::string&) {
    return packListOp(Type::TokenListOp, op,
                      [&](const std::string& s) { put<uint32_t>(token(s)); });
  }
  ValueRep packOne(const StringListOp& op, const std::string&) {
    return packListOp(Type::StringListOp, op,
                      [&](const std::string& s) { put<uint32_t>(string(s)); });
  }
  ValueRep packOne(const PathListOp& op, const std::string&) {
    return packListOp(Type::PathListOp, op, [&](const Path& p) { put<uint32_t>(path(p)); });
  }
  ValueRep packOne(const IntListOp& op, const std::string&) {
    return packListOp(Type::Int64ListOp, op, [&](int64_t i) { put<int64_t>(i); });
  }
  ValueRep packOne(const ReferenceListOp& op, const std::string&) {
    // Reference custom data is written inline, so its values go out first.
    std::vector<std::vector<ValueRep>> customReps;
    // Walks the lists in the same order as packListOp, which lets the running index next pair each
    // reference with its own descriptors. Changing one order means changing the other.
    for (auto* list : {&op.explicitItems, &op.addedItems, &op.prependedItems, &op.appendedItems,
                       &op.deletedItems, &op.orderedItems})
      for (const auto& r : *list) customReps.push_back(packEntries(r.customData));
    size_t next = 0;
    return packListOp(Type::ReferenceListOp, op, [&](const Reference& r) {
      put<uint32_t>(string(r.assetPath));
      put<uint32_t>(path(r.primPath));
      put<double>(r.layerOffset.offset);
      put<double>(r.layerOffset.scale);
      putDictionary(r.customData, customReps[next++]);
    });
  }
  // Used for both a single payload and the items of a list. It has the same layout as a reference
  // up to the point where the custom data begins.
  void putPayload(const Payload& p) {
    put<uint32_t>(string(p.assetPath));
    put<uint32_t>(path(p.primPath));
    put<double>(p.layerOffset.offset);
    put<double>(p.layerOffset.scale);
  }
  ValueRep packOne(const PayloadListOp& op, const std::string&) {
    return packListOp(Type::PayloadListOp, op, [&](const Payload& p) { putPayload(p); });
  }
  ValueRep packOne(const Payload& p, const std::string&) {
    uint64_t at = here();
    putPayload(p);
    return ValueRep::make(Type::Payload, false, false, at);
  }
  // The numeric value of the enumerator goes into the file, here and in the two overloads below,
  // so renumbering these enums would change what is written.
  ValueRep packOne(const Specifier& s, const std::string&) {
    return ValueRep::make(Type::Specifier, true, false, static_cast<uint64_t>(s));
  }
  ValueRep packOne(const Variability& v, const std::string&) {
    return ValueRep::make(Type::Variability, true, false, static_cast<uint64_t>(v));
  }
  ValueRep packOne(const Permission& p, const std::string&) {
    return ValueRep::make(Type::Permission, true, false, static_cast<uint64_t>(p));
  }
  ValueRep packOne(const VariantSelections& v, const std::string&) {
    uint64_t at = here();
    put<uint64_t>(v.selections.size());
    for (const auto& [k, s] : v.selections) {
      put<uint32_t>(string(k));
      put<uint32_t>(string(s));
    }
    return ValueRep::make(Type::VariantSelectionMap, false, false, at);
  }
  ValueRep packOne(const LayerOffsets& o, const std::string&) {
    uint64_t at = here();
    put<uint64_t>(o.items.size());
    for (const auto& x : o.items) {
      put<double>(x.offset);
      put<double>(x.scale);
    }
    return ValueRep::make(Type::LayerOffsetVector, false, false, at);
  }
  ValueRep packOne(const TimeSamples& ts, const std::string&) {
    // The times are written first as a vector of their own, then the sample values, and last the
    // record that ties them together. Times and values correspond by position.
    uint64_t timesAt = here();
    put<uint64_t>(ts.samples.size());
    for (const auto& s : ts.samples) put<double>(s.time);
    ValueRep times = ValueRep::make(Type::DoubleVector, false, false, timesAt);
    std::vector<ValueRep> reps;
    for (const auto& s : ts.samples) reps.push_back(pack(s.value, ""));
    uint64_t at = here();
    // As in dictionaries, each 8 leads to what directly follows it: first the descriptor of the
    // times, then the count of the value descriptors.
    put<int64_t>(8);
    put<uint64_t>(times.bits);
    put<int64_t>(8);
    put<uint64_t>(reps.size());
    for (ValueRep r : reps) put<uint64_t>(r.bits);
    return ValueRep::make(Type::TimeSamples, false, false, at);
  }

  const Layer& layer_;
  // Descriptors hold positions in this buffer, so bytes that one of them refers to must not move.
  std::string out_;
  bool holdsTimeCodes_ = false;
  std::vector<std::string> tokens_;
  std::map<std::string, uint32_t> tokenIndex_;
  std::vector<uint32_t> strings_;
  std::map<uint32_t, uint32_t> stringIndex_;
  // Name token and descriptor bits. Comparing the bits is enough to find equal fields.
  std::vector<std::pair<uint32_t, uint64_t>> fields_;
  std::map<std::pair<uint32_t, uint64_t>, uint32_t> fieldIndex_;
  std::vector<uint32_t> fieldSets_;
  std::map<std::vector<uint32_t>, uint32_t> fieldSetIndex_;
  std::set<Path> allPaths_;
  bool needsEmptyPath_ = false;
  std::vector<Path> pathTable_;
  std::map<std::string, uint32_t> pathIndex_;
  // Parallel arrays with one entry per tree node, in depth-first order: path index, signed name
  // token, and jump.
  std::vector<int32_t> treeIndexes_, treeElements_, treeJumps_;
  struct SectionEntry {
    std::string name;
    uint64_t start, size;
  };
  std::vector<SectionEntry> sections_;
};

}  // namespace

// Uses a fresh writer per call, since its tables and buffer cannot be used twice.
std::string writeCrateLayer(const Layer& layer) { return CrateWriter(layer).write(); }

}  // namespace usd::tools
