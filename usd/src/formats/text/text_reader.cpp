/*
 * Reads a text layer into a Layer of specs in one pass over the lexer's tokens. readTextLayer
 * checks the encoding and the header, then TextReader::read takes the root metadata and the prims.
 * Prims, variant sets and dictionaries are opened and closed on explicit stacks, while properties,
 * metadata and values use ordinary calls; both share the lexer position and the depth counter.
 * Statements write into the spec at their path, and the names of children are gathered on the side
 * and stored when the body closes. A failure abandons the whole read, so no partly built layer is
 * returned.
 */
#include "formats/text/text_reader.hpp"

#include <algorithm>
#include <variant>

#include "formats/text/lexer.hpp"
#include "formats/text/numbers.hpp"
#include "io/errors.hpp"
#include "io/limits.hpp"
#include "io/utf8.hpp"
#include "layer/field_table.hpp"
#include "layer/value_type.hpp"

namespace usd {
namespace {

// Explicit stands for a statement with no edit word in front, so listOpWord does not answer it.
enum class ListOpKind { Explicit, Add, Delete, Order, Prepend, Append };

// An empty answer means the token begins something else, such as a type name or a metadata key.
// The token is only looked at; taking it is left to the caller.
std::optional<ListOpKind> listOpWord(const Token& t) {
  if (t.kind != TokenKind::Identifier) return std::nullopt;
  if (t.text == "add") return ListOpKind::Add;
  if (t.text == "delete") return ListOpKind::Delete;
  if (t.text == "reorder") return ListOpKind::Order;
  if (t.text == "prepend") return ListOpKind::Prepend;
  if (t.text == "append") return ListOpKind::Append;
  return std::nullopt;
}

// Replaces the one list that kind names and leaves the other edit lists alone. Prepending A and
// then appending B keeps both; prepending C after that replaces A; a plain list of D then drops
// them and leaves D by itself.
template <class T>
void assignListOp(ListOp<T>& op, ListOpKind kind, std::vector<T> items) {
  // An explicit list and the edits exclude each other: a statement of the other kind drops all
  // that the operation held, as the format's own list operations do.
  bool isExplicit = kind == ListOpKind::Explicit;
  if (op.isExplicit != isExplicit) {
    op = ListOp<T>{};
    op.isExplicit = isExplicit;
  }
  switch (kind) {
    case ListOpKind::Explicit:
      op.explicitItems = std::move(items);
      break;
    case ListOpKind::Add:
      op.addedItems = std::move(items);
      break;
    case ListOpKind::Delete:
      op.deletedItems = std::move(items);
      break;
    case ListOpKind::Order:
      op.orderedItems = std::move(items);
      break;
    case ListOpKind::Prepend:
      op.prependedItems = std::move(items);
      break;
    case ListOpKind::Append:
      op.appendedItems = std::move(items);
      break;
  }
}

class TextReader {
 public:
  TextReader(std::string_view text, std::string_view location) : lex_(text, location) {}

  // Works once per reader, since the layer is moved out at the end. Root metadata is looked for
  // ahead of the first prim; a parenthesis further on fails as an unexpected token.
  Layer read() {
    // Used until the end while more specs are added, so this relies on specAt leaving existing
    // specs where they are. The spec pointers in Body and VariantSetBody rely on the same.
    Spec& root = layer_.specAt(Path::root(), SpecType::PseudoRoot);
    if (lex_.peek().is('(')) parseMetadata(root, Path::root());
    std::vector<std::string> children;
    while (lex_.peek().kind != TokenKind::End) {
      const Token& t = lex_.peek();
      if (t.isWord("reorder")) {
        parseReorder(root);
      } else if (t.isWord("def") || t.isWord("over") || t.isWord("class")) {
        children.push_back(parsePrim(Path::root()));
      } else {
        lex_.fail(t, "expected a prim (def, over or class), found " + describeToken(t));
      }
    }
    if (!children.empty()) root.set(fields::kPrimChildren, tokenVector(std::move(children)));
    return std::move(layer_);
  }

 private:
  // Every bracket, body and dictionary counts one level. Bodies and dictionaries keep their open
  // levels on stacks of their own rather than on the call stack, so that the limit, not the
  // stack the module happens to run on, bounds how deep a layer may nest.
  void enterLevel() {
    // The count is raised before it is compared, so nesting exactly at the limit passes and one
    // level more throws. The counter stays raised after the throw, which no longer matters because
    // the read ends there.
    if (++depth_ > limits::kTextNesting)
      throw ReadError(std::string(kLimitPrefix) + "layer " + std::string(lex_.location()) +
                      " nests more than " + std::to_string(limits::kTextNesting) + " levels deep");
  }
  void leaveLevel() { --depth_; }
  // Holds one level for the length of a scope, early returns included. Bodies, variant sets and
  // dictionaries stay open across calls or loop turns instead, so they pair enterLevel and
  // leaveLevel by hand.
  struct Nest {
    Nest(TextReader& r) : r_(r) { r_.enterLevel(); }
    ~Nest() { r_.leaveLevel(); }
    TextReader& r_;
  };

  // accept goes first because it can succeed without building a token. On failure the offending
  // token is fetched to name it and its position in the message.
  void expect(char p) {
    if (lex_.accept(p)) return;
    Token t = lex_.next();
    lex_.fail(t, std::string("expected '") + p + "', found " + describeToken(t));
  }
  bool accept(char p) { return lex_.accept(p); }
  // The next token, read without building one when it is a number, as array elements mostly are.
  const Token& nextElementToken() {
    // The answer refers to element_, so it holds until the next call and must be used before
    // another element is read. Words such as true or inf are not numbers to nextNumber, which then
    // has taken nothing, and next delivers them.
    if (!lex_.nextNumber(element_)) element_ = lex_.next();
    return element_;
  }
  // A word that does not match stays in the lexer's lookahead, so several words can be tried in a
  // row on the same token.
  bool acceptWord(std::string_view w) {
    if (!lex_.peek().isWord(w)) return false;
    lex_.next();
    return true;
  }
  Token expectKind(TokenKind kind, const char* what) {
    Token t = lex_.next();
    if (t.kind != kind)
      lex_.fail(t, std::string("expected ") + what + ", found " + describeToken(t));
    return t;
  }
  // Reads "[item, item, ...]", a trailing comma allowed, calling readItem for each item.
  template <class ReadItem>
  void parseBracketed(ReadItem readItem) {
    // After a comma the loop tests for the closing bracket again, so [1, 2,] ends there. [] does
    // not call readItem at all, and [1 2] fails where the comma or bracket is due.
    Nest nest(*this);
    expect('[');
    while (!accept(']')) {
      readItem();
      if (!accept(',')) {
        expect(']');
        break;
      }
    }
  }
  void skipSeparators() {
    while (accept(';')) {
    }
  }

  Path parsePathToken(const Token& t, const Path& anchor) {
    auto p = Path::parse(t.text, anchor);
    if (!p) lex_.fail(t, "invalid path <" + std::string(t.text) + ">");
    return *p;
  }

  // ---- prims ----

  // An open prim or variant body, and an open variant set, as kept on the stack of open levels.
  struct Body {
    Path owner;
    Spec* spec;
    // Each name once, in the order first declared.
    std::vector<std::string> children, properties, variantSets;
  };
  struct VariantSetBody {
    Path prim;
    std::string name;
    Spec* spec;
    bool firstOfItsName;  // the body lists a set written twice once
    std::vector<std::string> variants;
  };
  using Open = std::variant<Body, VariantSetBody>;

  // Reads a prim and all that nests in it; answers its name.
  std::string parsePrim(const Path& parent) {
    // Each turn advances the innermost open body or set by one step. For a prim A holding a prim B
    // the stack grows to A and B, shrinks to A when B closes and is empty when A closes, so the
    // call depth does not grow with the nesting of prims.
    std::vector<Open> open;
    std::string name = openPrim(parent, open);
    while (!open.empty()) {
      if (std::holds_alternative<Body>(open.back()))
        continueBody(open);
      else
        continueVariantSet(open);
    }
    return name;
  }

  // Reads a prim's header and metadata and opens its body.
  std::string openPrim(const Path& parent, std::vector<Open>& open) {
    // The callers have already seen def, over or class, so the last case needs no test.
    Token specTok = lex_.next();
    Specifier specifier = specTok.text == "def"    ? Specifier::Def
                          : specTok.text == "over" ? Specifier::Over
                                                   : Specifier::Class;
    std::string typeName;
    // The type is optional: an identifier ahead of the quoted name is a type, and a string
    // straight away is the name. A dotted type arrives in pieces and is joined again.
    if (lex_.peek().kind == TokenKind::Identifier) {
      typeName = std::string(lex_.next().text);
      while (accept('.'))
        typeName += "." + std::string(expectKind(TokenKind::Identifier, "a type name").text);
    }
    Token nameTok = expectKind(TokenKind::String, "a prim name in quotes");
    if (!isIdentifier(nameTok.value))
      lex_.fail(nameTok, "invalid prim name \"" + nameTok.value + "\"");
    Path path = parent.child(nameTok.value);
    // Tested ahead of specAt, which would otherwise answer the existing spec and let the second
    // prim write into the first.
    if (layer_.spec(path)) lex_.fail(nameTok, "duplicate prim " + path.text());
    Spec& spec = layer_.specAt(path, SpecType::Prim);
    spec.set(fields::kSpecifier, specifier);
    if (!typeName.empty()) spec.set(fields::kTypeName, tokenValue(typeName));
    // Paths in a prim's metadata are anchored at the prim itself, not at its parent.
    if (lex_.peek().is('(')) parseMetadata(spec, path);
    openBody(std::move(path), spec, open);
    return nameTok.value;
  }

  // The level entered here stays open after the return, and continueBody leaves it at the closing
  // brace. The push may move the stack's elements, so a caller must not use a reference into the
  // stack afterwards.
  void openBody(Path owner, Spec& spec, std::vector<Open>& open) {
    enterLevel();
    expect('{');
    open.push_back(Body{std::move(owner), &spec, {}, {}, {}});
  }

  // Reads the next statement of the innermost open body, or closes it.
  void continueBody(std::vector<Open>& open) {
    Body& body = std::get<Body>(open.back());
    if (accept('}')) {
      // Name lists are stored at the close, when they are complete, and a body without such names
      // leaves the field unset.
      if (!body.children.empty())
        body.spec->set(fields::kPrimChildren, tokenVector(std::move(body.children)));
      if (!body.properties.empty())
        body.spec->set(fields::kProperties, tokenVector(std::move(body.properties)));
      if (!body.variantSets.empty())
        body.spec->set(fields::kVariantSetChildren, tokenVector(std::move(body.variantSets)));
      // Both are read out before pop_back destroys the body.
      std::string name = body.owner.name();
      bool isPrim = body.spec->type == SpecType::Prim;
      open.pop_back();
      leaveLevel();
      if (open.empty()) return;
      // A variant is not a child prim; its name went into its set when it was opened. Prims nest
      // directly in bodies, never in a variant set, so the entry now on top is a Body and std::get
      // succeeds.
      if (isPrim) std::get<Body>(open.back()).children.push_back(std::move(name));
      skipSeparators();
      return;
    }
    const Token& t = lex_.peek();
    if (t.kind == TokenKind::End) lex_.fail(t, "unterminated prim body: missing '}'");
    if (t.isWord("def") || t.isWord("over") || t.isWord("class")) {
      // A copy, because opening the prim pushes onto the stack and may move the body that holds
      // the original.
      Path owner = body.owner;
      openPrim(owner, open);  // the body is read on the next turns
      return;
    }
    if (t.isWord("variantSet")) {
      Path owner = body.owner;
      openVariantSet(owner, open);
      return;
    }
    if (t.isWord("reorder") && isReorderStatement()) {
      parseReorder(*body.spec);
    } else {
      Declared property = parseProperty(body.owner);
      // A later statement for the same property, such as a connection after its default, adds to
      // the same spec without listing the name again.
      if (property.first) body.properties.push_back(std::move(property.name));
    }
    skipSeparators();
  }

  void openVariantSet(const Path& prim, std::vector<Open>& open) {
    lex_.next();  // variantSet
    Token nameTok = expectKind(TokenKind::String, "a variant set name in quotes");
    if (!isIdentifier(nameTok.value))
      lex_.fail(nameTok, "invalid variant set name \"" + nameTok.value + "\"");
    expect('=');
    // Left again by continueVariantSet at the set's closing brace.
    enterLevel();
    expect('{');
    bool created;
    // created tells whether this statement made the spec. It travels in the stack entry because
    // the enclosing body gets the name only once the set closes.
    Spec& setSpec = layer_.specAt(prim.variantSet(nameTok.value), SpecType::VariantSet, created);
    open.push_back(VariantSetBody{prim, nameTok.value, &setSpec, created, {}});
  }

  // Opens the next variant of the innermost open variant set, or closes the set.
  void continueVariantSet(std::vector<Open>& open) {
    VariantSetBody& set = std::get<VariantSetBody>(open.back());
    if (accept('}')) {
      set.spec->set(fields::kVariantChildren, tokenVector(std::move(set.variants)));
      // Saved ahead of the pop, because the enclosing body can be reached as the top of the stack
      // only after this entry is gone.
      std::string name = std::move(set.name);
      bool first = set.firstOfItsName;
      open.pop_back();
      leaveLevel();
      if (first) std::get<Body>(open.back()).variantSets.push_back(std::move(name));
      skipSeparators();
      return;
    }
    Token v = expectKind(TokenKind::String, "a variant name in quotes");
    if (!isVariantName(v.value)) lex_.fail(v, "invalid variant name \"" + v.value + "\"");
    Path variantPath = set.prim.variant(set.name, v.value);
    // The path is built from the prim, the set and the variant name, so the same variant name in
    // another set is no duplicate.
    if (layer_.spec(variantPath)) lex_.fail(v, "duplicate variant " + variantPath.text());
    Spec& variant = layer_.specAt(variantPath, SpecType::Variant);
    // set refers into the stack, so its last use has to come before openBody pushes the variant's
    // body.
    set.variants.push_back(v.value);
    if (lex_.peek().is('(')) parseMetadata(variant, variantPath);
    openBody(std::move(variantPath), variant, open);
  }

  bool isReorderStatement() {
    // "reorder nameChildren" / "reorder properties"; "reorder rel ..." is a list edit.
    Lexer saved = lex_;
    lex_.next();
    bool yes = lex_.peek().isWord("nameChildren") || lex_.peek().isWord("properties") ||
               lex_.peek().isWord("rootPrims");
    // The copy carries the position and the lookahead token, so assigning it back undoes the reads
    // above and the caller sees reorder as the next token again.
    lex_ = saved;
    return yes;
  }

  void parseReorder(Spec& spec) {
    // One quoted name is accepted as well as a bracketed list, because the names go through
    // parseStringList.
    lex_.next();  // reorder
    Token what = expectKind(TokenKind::Identifier, "nameChildren or properties");
    expect('=');
    std::vector<std::string> names = parseStringList();
    if (what.text == "properties")
      spec.set(fields::kPropertyOrder, tokenVector(std::move(names)));
    else if (what.text == "nameChildren" || what.text == "rootPrims")
      spec.set(fields::kPrimOrder, tokenVector(std::move(names)));
    else
      lex_.fail(what, "expected nameChildren or properties after reorder");
  }

  // ---- properties ----

  // A property's name, and whether this is its first declaration in the body.
  struct Declared {
    std::string name;
    bool first;
  };

  Declared parseProperty(const Path& owner) {
    // Prefixes come in a fixed order: edit word, custom, variability, then rel or a type. For
    // custom uniform float[] w = [1, 2] this gives custom true, Uniform, the type float with array
    // set and the name w, and the stored type name is float[].
    Token first = lex_.peek();
    ListOpKind listOp = ListOpKind::Explicit;
    if (auto k = listOpWord(first)) {
      lex_.next();
      listOp = *k;
    }
    bool custom = acceptWord("custom");
    std::optional<Variability> variability;
    if (acceptWord("uniform") || acceptWord("config"))
      variability = Variability::Uniform;
    else if (acceptWord("varying"))
      variability = Variability::Varying;
    if (acceptWord("rel")) return parseRelationship(owner, listOp, custom, variability);

    Token typeTok = expectKind(TokenKind::Identifier, "a property declaration");
    auto type = lookupValueType(typeTok.text);
    if (!type) lex_.fail(typeTok, "unknown value type '" + std::string(typeTok.text) + "'");
    bool array = false;
    if (accept('[')) {
      expect(']');
      array = true;
    }
    Token nameTok = expectKind(TokenKind::Identifier, "an attribute name");
    if (!isNamespacedIdentifier(nameTok.text))
      lex_.fail(nameTok, "invalid attribute name '" + std::string(nameTok.text) + "'");
    std::string name(nameTok.text);
    std::string_view suffix;
    Token suffixTok;
    if (accept('.')) {
      suffixTok = expectKind(TokenKind::Identifier, "timeSamples or connect");
      suffix = suffixTok.text;
    }
    if (owner.isRoot()) lex_.fail(nameTok, "properties need a prim");
    Path path = owner.property(name);
    bool firstDeclared;
    Spec& spec = layer_.specAt(path, SpecType::Attribute, firstDeclared);
    // specAt answers a spec that already stands at the path, so a name taken by a relationship
    // shows up here. Repeating an attribute is allowed: its default, time samples and connections
    // may come as separate statements and gather in one spec.
    if (spec.type != SpecType::Attribute)
      lex_.fail(nameTok, "property " + path.text() + " is declared twice");
    // Its values are read by its type, so a second declaration keeps the first one's.
    Value typeName = tokenValue(std::string(typeTok.text) + (array ? "[]" : ""));
    // Type names are compared as written, brackets included, so float followed by float[] fails.
    if (const Value* had = firstDeclared ? nullptr : spec.field(fields::kTypeName);
        had && had->get<Texts>() && *had->get<Texts>() != *typeName.get<Texts>())
      lex_.fail(typeTok, "attribute " + path.text() + " is declared again with another type");
    spec.set(fields::kTypeName, std::move(typeName));
    if (custom) spec.set(fields::kCustom, boolValue(true));
    // For an attribute, varying is accepted but not recorded; the field is written for Uniform
    // alone.
    if (variability == Variability::Uniform) spec.set(fields::kVariability, Variability::Uniform);
    // first still holds the edit word, so the message points at it and not at the name.
    if (listOp != ListOpKind::Explicit && suffix != "connect")
      lex_.fail(first, "list edits apply to connections only");

    if (suffix == "timeSamples") {
      expect('=');
      spec.set(fields::kTimeSamples, parseTimeSamples(*type, array));
    } else if (suffix == "connect") {
      expect('=');
      // The operation so far is taken out, changed and put back, so a prepend and an append
      // statement for the same connection add up.
      auto op = takeListOp<PathListOp>(spec, fields::kConnectionPaths);
      assignListOp(op, listOp, parsePathTargets(owner));
      spec.set(fields::kConnectionPaths, std::move(op));
    } else if (!suffix.empty()) {
      lex_.fail(suffixTok, "unsupported attribute field '" + std::string(suffix) + "'");
    } else if (accept('=')) {
      // An opaque attribute may be declared without a value or connected; writing a default for it
      // fails here, and the message points at its type.
      if (type->kind == ValueType::Kind::Opaque)
        lex_.fail(typeTok, "opaque attributes hold no value");
      spec.set(fields::kDefault, parseTypedValue(*type, array));
    }
    // Paths in this metadata are anchored at the owning prim, as the connection targets are, and
    // not at the property.
    if (lex_.peek().is('(')) parseMetadata(spec, owner);
    return {std::move(name), firstDeclared};
  }

  Declared parseRelationship(const Path& owner, ListOpKind listOp, bool custom,
                             std::optional<Variability> variability) {
    Token nameTok = expectKind(TokenKind::Identifier, "a relationship name");
    if (!isNamespacedIdentifier(nameTok.text))
      lex_.fail(nameTok, "invalid relationship name '" + std::string(nameTok.text) + "'");
    if (owner.isRoot()) lex_.fail(nameTok, "properties need a prim");
    std::string name(nameTok.text);
    Path path = owner.property(name);
    bool first;
    Spec& spec = layer_.specAt(path, SpecType::Relationship, first);
    // The counterpart of the test in parseProperty: the path may already hold an attribute.
    // Repeating a relationship is allowed, and its edits gather in one operation.
    if (spec.type != SpecType::Relationship)
      lex_.fail(nameTok, "property " + path.text() + " is declared twice");
    if (custom) spec.set(fields::kCustom, boolValue(true));
    // A relationship is uniform unless declared varying, and says so, as OpenUSD's layers do.
    spec.set(fields::kVariability, variability.value_or(Variability::Uniform));
    if (accept('.')) {
      Token s = expectKind(TokenKind::Identifier, "default");
      if (s.text != "default") lex_.fail(s, "unsupported relationship field");
      expect('=');
      parsePathTargets(owner);  // a legacy default target; nothing composes it
    } else if (accept('=')) {
      auto op = takeListOp<PathListOp>(spec, fields::kTargetPaths);
      assignListOp(op, listOp, parsePathTargets(owner));
      spec.set(fields::kTargetPaths, std::move(op));
    } else if (listOp != ListOpKind::Explicit) {
      // Without an edit word a bare rel a is enough to declare the relationship and writes no
      // targets, whereas rel a = None stores an explicit empty list. An edit word with nothing to
      // apply is an error.
      lex_.fail(nameTok, "a list edit needs targets");
    }
    if (lex_.peek().is('(')) parseMetadata(spec, owner);
    return {std::move(name), first};
  }

  // None, one path, or a list of paths.
  std::vector<Path> parsePathTargets(const Path& anchor) {
    if (acceptWord("None")) return {};
    if (lex_.peek().kind == TokenKind::PathRef) return {parsePathToken(lex_.next(), anchor)};
    std::vector<Path> out;
    parseBracketed(
        [&] { out.push_back(parsePathToken(expectKind(TokenKind::PathRef, "a path"), anchor)); });
    return out;
  }

  Value parseTimeSamples(const ValueType& type, bool array) {
    Nest nest(*this);
    expect('{');
    TimeSamples samples;
    while (!accept('}')) {
      // Times must be Number tokens, so the bare word inf is refused here although readDouble
      // would take it.
      Token t = expectKind(TokenKind::Number, "a time");
      double time = readDouble(lex_, t);
      expect(':');
      Value v = acceptWord("None") ? Value(ValueBlock{}) : parseTypedValue(type, array);
      samples.samples.push_back(TimeSample{time, std::move(v)});
      if (!accept(',')) {
        expect('}');
        break;
      }
    }
    // Samples may be written in any order. Equal times are both kept, in the order written: 10: 1,
    // 5: 2, 10: 3 becomes 5: 2, 10: 1, 10: 3.
    std::stable_sort(samples.samples.begin(), samples.samples.end(),
                     [](const TimeSample& a, const TimeSample& b) { return a.time < b.time; });
    return samples;
  }

  // ---- metadata ----

  void parseMetadata(Spec& spec, const Path& anchor) {
    Nest nest(*this);
    expect('(');
    while (true) {
      // Entries need no separator between them: after one is read the loop just looks at the next
      // token, and semicolons are passed over wherever an entry could begin.
      skipSeparators();
      if (accept(')')) return;
      const Token& t = lex_.peek();
      if (t.kind == TokenKind::String) {
        spec.set(fields::kComment, stringValue(lex_.next().value));
        continue;
      }
      if (t.kind == TokenKind::End) lex_.fail(t, "unterminated metadata: missing ')'");
      ListOpKind listOp = ListOpKind::Explicit;
      Token keyTok = expectKind(TokenKind::Identifier, "a metadata name");
      // An edit word counts as one only when a name follows it. In prepend references = ... it is
      // the edit; in append = 3 the equals sign comes next, so append is itself the key.
      if (auto k = listOpWord(keyTok); k && lex_.peek().kind == TokenKind::Identifier) {
        listOp = *k;
        keyTok = lex_.next();
      }
      expect('=');
      const KnownField* known = knownField(keyTok.text);
      if (listOp != ListOpKind::Explicit && (!known || !isListOpKind(known->kind)))
        lex_.fail(keyTok, "'" + std::string(keyTok.text) + "' cannot be list-edited");
      if (!known) {
        // An unknown name is stored under its own spelling, so without this test the text could
        // write to a field that isStructuralField sets apart.
        if (isStructuralField(keyTok.text))
          lex_.fail(keyTok, "'" + std::string(keyTok.text) + "' is not a metadata name");
        spec.set(std::string(keyTok.text), parseGuessedValue());
        continue;
      }
      parseKnownField(spec, *known, listOp, anchor);
    }
  }

  // The list operation a field holds so far, taken out to be edited further. Moved, not copied:
  // references may carry dictionaries as deep as a layer allows, which a copy walks by recursion.
  template <class T>
  T takeListOp(Spec& spec, std::string_view field) {
    // The field holds a moved-from value until it is set again, so a caller must end with spec.set
    // on the same field. A missing field, or one holding another type, gives an empty operation to
    // start from.
    if (Value* v = spec.field(field))
      if (auto* op = std::get_if<T>(&v->v)) return std::move(*op);
    return T{};
  }

  // Here the field's kind decides how the value is read, where parseGuessedValue has to go by the
  // tokens. listOp matters to the list operation cases; parseMetadata has already refused an edit
  // word on a kind that isListOpKind does not accept.
  void parseKnownField(Spec& spec, const KnownField& f, ListOpKind listOp, const Path& anchor) {
    std::string field(f.field);
    switch (f.kind) {
      case FieldKind::Token:
        spec.set(field, tokenValue(parseString()));
        break;
      case FieldKind::String:
        spec.set(field, stringValue(parseString()));
        break;
      case FieldKind::Asset: {
        Token t = expectKind(TokenKind::Asset, "an asset path");
        spec.set(field, Texts{TextKind::Asset, false, {t.value}});
        break;
      }
      // Double, Int and Bool go through parseTypedValue as single scalars, so they also accept
      // None, which stores a ValueBlock.
      case FieldKind::Double:
        spec.set(field,
                 parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Double}, false));
        break;
      case FieldKind::Int:
        spec.set(field, parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Int}, false));
        break;
      case FieldKind::Bool:
        spec.set(field, parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Bool}, false));
        break;
      case FieldKind::Dictionary:
        spec.set(field, parseDictionary());
        break;
      case FieldKind::TokenArray:
        spec.set(field, tokenVector(parseStringList()));
        break;
      case FieldKind::TokenListOp: {
        auto op = takeListOp<TokenListOp>(spec, field);
        // None and an empty pair of brackets both give an empty list. Without an edit word that
        // makes an explicit list with nothing in it, which is not the same as leaving the field
        // out.
        assignListOp(op, listOp,
                     acceptWord("None") ? std::vector<std::string>{} : parseStringList());
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::StringListOp: {
        auto op = takeListOp<StringListOp>(spec, field);
        assignListOp<std::string>(
            op, listOp, acceptWord("None") ? std::vector<std::string>{} : parseStringList());
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::PathListOp: {
        auto op = takeListOp<PathListOp>(spec, field);
        assignListOp(op, listOp, parsePathTargets(anchor));
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::Int64ListOp: {
        auto op = takeListOp<IntListOp>(spec, field);
        assignListOp(op, listOp, parseIntegerList());
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::References: {
        auto op = takeListOp<ReferenceListOp>(spec, field);
        assignListOp(op, listOp, parseArcList<Reference>(anchor));
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::Payloads: {
        auto op = takeListOp<PayloadListOp>(spec, field);
        assignListOp(op, listOp, parseArcList<Payload>(anchor));
        spec.set(field, std::move(op));
        break;
      }
      case FieldKind::VariantSelection:
        spec.set(field, parseVariantSelections());
        break;
      // field goes unused here: parseSubLayers writes the paths and their offsets under two names
      // of its own.
      case FieldKind::SubLayers:
        parseSubLayers(spec);
        break;
      case FieldKind::Specifier: {
        Token t = expectKind(TokenKind::Identifier, "def, over or class");
        if (t.text == "def")
          spec.set(field, Specifier::Def);
        else if (t.text == "over")
          spec.set(field, Specifier::Over);
        else if (t.text == "class")
          spec.set(field, Specifier::Class);
        else
          lex_.fail(t, "expected def, over or class");
        break;
      }
      case FieldKind::Permission: {
        Token t = expectKind(TokenKind::Identifier, "public or private");
        if (t.text != "public" && t.text != "private") lex_.fail(t, "expected public or private");
        // Other words have failed on the line above, so what is not private is public.
        spec.set(field, t.text == "private" ? Permission::Private : Permission::Public);
        break;
      }
    }
  }

  std::string parseString() { return expectKind(TokenKind::String, "a string").value; }

  // One string or a bracketed list of strings.
  std::vector<std::string> parseStringList() {
    if (lex_.peek().kind == TokenKind::String) return {lex_.next().value};
    std::vector<std::string> out;
    parseBracketed([&] { out.push_back(parseString()); });
    return out;
  }

  // None, one integer, or a bracketed list of integers.
  std::vector<int64_t> parseIntegerList() {
    if (acceptWord("None")) return {};
    if (lex_.peek().kind == TokenKind::Number) return {readInteger<int64_t>(lex_, lex_.next())};
    std::vector<int64_t> out;
    parseBracketed([&] { out.push_back(readInteger<int64_t>(lex_, lex_.next())); });
    return out;
  }

  // customData is null for arcs that cannot hold it, and the key then fails like an unknown one.
  // Keys may come in any order, and one that is left out keeps LayerOffset's default.
  LayerOffset parseLayerOffset(Dictionary* customData) {
    Nest nest(*this);
    expect('(');
    LayerOffset o;
    while (true) {
      skipSeparators();
      if (accept(')')) return o;
      Token key = expectKind(TokenKind::Identifier, "offset or scale");
      expect('=');
      if (key.text == "offset") {
        o.offset = readDouble(lex_, expectKind(TokenKind::Number, "a number"));
      } else if (key.text == "scale") {
        o.scale = readDouble(lex_, expectKind(TokenKind::Number, "a number"));
      } else if (key.text == "customData" && customData) {
        *customData = parseDictionary();
      } else {
        lex_.fail(key, "unexpected '" + std::string(key.text) + "' in a layer offset");
      }
    }
  }

  template <class Arc>
  Arc parseArc(const Path& anchor) {
    Arc arc;
    // Two forms are read: an asset path with an optional prim path after it, or a prim path alone,
    // which leaves assetPath at its default.
    Token t = lex_.next();
    if (t.kind == TokenKind::Asset) {
      arc.assetPath = t.value;
      if (lex_.peek().kind == TokenKind::PathRef)
        arc.primPath = parsePathToken(lex_.next(), anchor);
    } else if (t.kind == TokenKind::PathRef) {
      arc.primPath = parsePathToken(t, anchor);
    } else {
      lex_.fail(t, "expected an asset path or a prim path, found " + describeToken(t));
    }
    if (lex_.peek().is('(')) {
      // The test is made at compile time, so the Payload version is built without touching a
      // customData member.
      if constexpr (std::is_same_v<Arc, Reference>)
        arc.layerOffset = parseLayerOffset(&arc.customData);
      else
        arc.layerOffset = parseLayerOffset(nullptr);
    }
    return arc;
  }

  template <class Arc>
  std::vector<Arc> parseArcList(const Path& anchor) {
    std::vector<Arc> out;
    if (acceptWord("None")) return out;
    // Moved in, never copied from a list: arcs may carry deeply nested custom data.
    if (!lex_.peek().is('['))
      out.push_back(parseArc<Arc>(anchor));
    else
      parseBracketed([&] { out.push_back(parseArc<Arc>(anchor)); });
    return out;
  }

  void parseSubLayers(Spec& spec) {
    std::vector<std::string> paths;
    LayerOffsets offsets;
    parseBracketed([&] {
      Token t = expectKind(TokenKind::Asset, "a sublayer asset path");
      paths.push_back(t.value);
      // One offset is pushed for each path, a default one when none is written, so the two lists
      // match by index. For a followed by b (offset = 10), entry 0 is a default offset and entry 1
      // has offset 10.
      offsets.items.push_back(lex_.peek().is('(') ? parseLayerOffset(nullptr) : LayerOffset{});
    });
    spec.set(fields::kSubLayers, Texts{TextKind::String, true, std::move(paths)});
    spec.set(fields::kSubLayerOffsets, std::move(offsets));
  }

  VariantSelections parseVariantSelections() {
    Nest nest(*this);
    expect('{');
    VariantSelections out;
    while (true) {
      skipSeparators();
      if (accept('}')) return out;
      Token type = expectKind(TokenKind::Identifier, "string");
      if (type.text != "string") lex_.fail(type, "variant selections are strings");
      Token name = lex_.next();
      if (name.kind != TokenKind::Identifier && name.kind != TokenKind::String)
        lex_.fail(name, "expected a variant set name");
      expect('=');
      // A quoted name has its unescaped form in value, while a bare one is found in text. Naming
      // the same set twice keeps the later selection.
      std::string key = name.kind == TokenKind::String ? name.value : std::string(name.text);
      out.selections[key] = parseString();
    }
  }

  // Dictionaries nested in dictionaries are kept on a stack of open ones, not the call stack.
  Dictionary parseDictionary() {
    struct OpenDictionary {
      std::string key;  // in the dictionary that holds it
      std::vector<DictEntry> entries;
    };
    // For a dictionary holding a dictionary a, the stack is the outer one with an empty key and
    // then a. Closing a pops it and appends it to the outer entries under its key; closing the
    // outer one empties the stack and returns it.
    std::vector<OpenDictionary> open;
    enterLevel();
    expect('{');
    open.push_back({});
    while (true) {
      skipSeparators();
      if (accept('}')) {
        Dictionary done = Dictionary::fromEntries(std::move(open.back().entries));
        std::string key = std::move(open.back().key);
        open.pop_back();
        leaveLevel();
        if (open.empty()) return done;
        open.back().entries.push_back(DictEntry{std::move(key), std::move(done)});
        continue;
      }
      Token typeTok = expectKind(TokenKind::Identifier, "a value type");
      Token keyTok = lex_.next();
      bool array = false;
      if (keyTok.is('[')) {
        expect(']');
        array = true;
        keyTok = lex_.next();
      }
      if (keyTok.kind != TokenKind::Identifier && keyTok.kind != TokenKind::String)
        lex_.fail(keyTok, "expected a dictionary key");
      std::string key = keyTok.kind == TokenKind::String ? keyTok.value : std::string(keyTok.text);
      expect('=');
      // Caught ahead of lookupValueType, because parseTypedValue reads a dictionary by calling
      // parseDictionary, and nested ones would then use up the call stack level by level.
      if (typeTok.text == "dictionary") {
        if (array) lex_.fail(typeTok, "dictionary arrays are not supported");
        enterLevel();
        expect('{');
        open.push_back({std::move(key), {}});
        continue;
      }
      auto type = lookupValueType(typeTok.text);
      if (!type) lex_.fail(typeTok, "unknown value type '" + std::string(typeTok.text) + "'");
      Value value = acceptWord("None") ? Value(ValueBlock{}) : parseTypedValue(*type, array);
      open.back().entries.push_back(DictEntry{std::move(key), std::move(value)});
    }
  }

  // A metadata value whose type the text leaves open.
  Value parseGuessedValue() {
    // Used for names that knownField does not know. The first token picks the type: 3 becomes a
    // double even without a point, a quoted string stays a string, and a bare word other than
    // None, true or false becomes a token.
    const Token& t = lex_.peek();
    switch (t.kind) {
      case TokenKind::String:
        return stringValue(lex_.next().value);
      case TokenKind::Asset:
        return Texts{TextKind::Asset, false, {lex_.next().value}};
      case TokenKind::PathRef:
        return parsePathToken(lex_.next(), Path::root());
      case TokenKind::Number:
        return parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Double}, false);
      case TokenKind::Identifier:
        if (t.text == "None") {
          lex_.next();
          return ValueBlock{};
        }
        if (t.text == "true" || t.text == "false")
          return parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Bool}, false);
        return tokenValue(std::string(lex_.next().text));
      default:
        break;
    }
    if (t.is('{')) return parseDictionary();
    if (t.is('[')) {
      // Telling lists apart takes the token after the bracket, so the lexer is copied and put
      // back. Strings, paths and tuples are recognised by it; the rest, an empty list included, is
      // read as an array of doubles.
      Lexer saved = lex_;
      lex_.next();
      TokenKind first = lex_.peek().kind;
      bool tuple = lex_.peek().is('(');
      lex_ = saved;
      if (first == TokenKind::String) return Texts{TextKind::String, true, parseStringList()};
      if (first == TokenKind::PathRef) return PathList{parsePathTargets(Path::root())};
      if (tuple)
        return parseTypedValue(
            ValueType{ValueType::Kind::Numbers, Scalar::Double, guessTupleShape()}, true);
      return parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Double}, true);
    }
    if (t.is('('))
      return parseTypedValue(ValueType{ValueType::Kind::Numbers, Scalar::Double, guessTupleShape()},
                             false);
    lex_.fail(t, "expected a value, found " + describeToken(t));
  }

  // Counts the numbers in the first tuple ahead to pick a vector shape.
  Shape guessTupleShape() {
    // Reads ahead on the live lexer and then puts the copy back, so the caller still has the whole
    // value to read. [(1, 2), (3, 4)] counts 2 and gives Vec2. Counts other than 2 and 4 give
    // Vec3, and parseTuple then fails unless there are exactly three numbers.
    Lexer saved = lex_;
    while (lex_.peek().is('[')) lex_.next();
    size_t count = 0;
    if (accept('(')) {
      while (lex_.peek().kind == TokenKind::Number || lex_.peek().is(',')) {
        if (lex_.next().kind == TokenKind::Number) ++count;
      }
    }
    lex_ = saved;
    return count == 2 ? Shape::Vec2 : count == 4 ? Shape::Vec4 : Shape::Vec3;
  }

  // ---- typed values ----

  Value parseTypedValue(const ValueType& type, bool array) {
    // None blocks a value whatever its type, so it is tested ahead of the type.
    if (acceptWord("None")) return ValueBlock{};
    switch (type.kind) {
      case ValueType::Kind::Text:
        return parseTexts(type.text, array);
      case ValueType::Kind::Dictionary:
        return parseDictionary();
      case ValueType::Kind::Numbers:
        return parseNumbers(type, array);
      case ValueType::Kind::Opaque:
      case ValueType::Kind::PathExpression:
        break;
    }
    lex_.fail(lex_.peek(), "values of this type are not read");
  }

  Value parseTexts(TextKind kind, bool array) {
    // An asset value must be an asset token, and the other text kinds are quoted strings; one does
    // not pass for the other.
    auto one = [&]() -> std::string {
      if (kind == TextKind::Asset) return expectKind(TokenKind::Asset, "an asset path").value;
      return expectKind(TokenKind::String, "a string").value;
    };
    Texts out{kind, array, {}};
    if (!array) {
      out.items.push_back(one());
      return out;
    }
    parseBracketed([&] { out.items.push_back(one()); });
    return out;
  }

  Value parseNumbers(const ValueType& type, bool array) {
    // emptyNumberData has to supply the vector that appendNumber asks for by scalar. Components
    // are stored flat: an array of two Vec3 elements fills six entries, and the shape tells how to
    // group them.
    Numbers n{type.scalar, type.shape, array, emptyNumberData(type.scalar)};
    if (!array) {
      parseElement(n);
      return n;
    }
    parseBracketed([&] { parseElement(n); });
    return n;
  }

  void parseElement(Numbers& n) {
    switch (n.shape) {
      case Shape::Scalar:
        appendNumber(lex_, n, nextElementToken());
        return;
      case Shape::Vec2:
      case Shape::Vec3:
      case Shape::Vec4:
        parseTuple(n, componentCount(n.shape));
        return;
      case Shape::Quat: {
        // start marks where this quaternion's components begin, so the rotation leaves earlier
        // ones in an array untouched. (1, 2, 3, 4) is appended as written and then becomes 2, 3,
        // 4, 1.
        size_t start = n.size();
        parseTuple(n, 4);
        // Text order is (w, x, y, z); stored imaginary first.
        std::visit(
            [start](auto& d) { std::rotate(d.begin() + start, d.begin() + start + 1, d.end()); },
            n.data);
        return;
      }
      case Shape::Mat2:
      case Shape::Mat3:
      case Shape::Mat4: {
        unsigned dim = n.shape == Shape::Mat2 ? 2 : n.shape == Shape::Mat3 ? 3 : 4;
        // Rows are tuples stored one after another, so a Mat3 adds nine components. A matrix takes
        // two nesting levels, this one and the row's, and an array around it adds a third.
        Nest nest(*this);
        expect('(');
        for (unsigned r = 0; r < dim; ++r) {
          parseTuple(n, dim);
          if (r + 1 < dim) expect(',');
        }
        accept(',');
        expect(')');
        return;
      }
    }
  }

  void parseTuple(Numbers& n, unsigned count) {
    // Takes exactly count numbers. For a count of 3, (1, 2, 3) and (1, 2, 3,) pass; (1, 2) fails
    // where the second comma is due, and (1, 2, 3, 4) fails at the 4, where the closing
    // parenthesis is due.
    Nest nest(*this);
    expect('(');
    for (unsigned i = 0; i < count; ++i) {
      appendNumber(lex_, n, nextElementToken());
      if (i + 1 < count) expect(',');
    }
    accept(',');
    expect(')');
  }

  // Holds views of the text and the location, so both must outlive the reader.
  Lexer lex_;
  Token element_;  // reused by nextElementToken
  Layer layer_;
  // The levels open right now, counted together for Nest scopes, bodies, variant sets and
  // dictionaries, so mixed nesting meets one common limit.
  size_t depth_ = 0;
};

void checkHeader(std::string_view text, std::string_view location) {
  // Without a newline find gives npos and substr takes the whole text, so a layer of one line is
  // checked the same way. The carriage return of a CRLF ending is cut so that it does not end up
  // in the version message.
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.substr(0, 5) != "#usda")
    throw ReadError(std::string(location) +
                    ": not a text layer: the first line must be '#usda 1.0'");
  std::string_view version = line.substr(5);
  while (!version.empty() && (version[0] == ' ' || version[0] == '\t')) version.remove_prefix(1);
  // Any minor version passes: 1.0 and 1.7 both begin with 1., while 2.0 or a missing version
  // fails.
  if (version.substr(0, 2) != "1.")
    throw ReadError(std::string(location) + ": unsupported text layer version '" +
                    std::string(version) + "' (expected 1.0)");
}

}  // namespace

Layer readTextLayer(std::string_view text, std::string_view location) {
  if (!isValidUtf8(text)) throw ReadError("file " + std::string(location) + " is not valid UTF-8");
  // Cut ahead of the header check, which compares the very first bytes. Positions in later
  // messages therefore count from after the mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  checkHeader(text, location);
  // The header line is still in the text given to the reader; as it begins with #, the lexer
  // passes over it as a comment.
  return TextReader(text, location).read();
}

}  // namespace usd
