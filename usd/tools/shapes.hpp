#pragma once
// Layers of the shapes that very large and hostile inputs take, made at any size: for the tests
// that keep the readers linear and their nesting bounded, for the benchmarks, and as fuzzing
// seeds. A test tool.
#include <cstddef>
#include <string>

#include "layer/layer.hpp"

namespace usd::tools::shapes {

// Text layers.
std::string wideAttributes(size_t count);        // one prim with `count` attributes
std::string manySublayers(size_t count);         // `count` sublayers, all different
std::string manyMetadata(size_t count);          // one prim with `count` metadata keys
std::string descendingDictionary(size_t count);  // customLayerData of `count` keys, last first
std::string nestedPrims(size_t levels);          // prims inside prims, `levels` bodies deep
// Metadata holding dictionaries inside dictionaries: `levels` brackets deep in all.
std::string nestedDictionaries(size_t levels);
// Variant sets inside variants of one prim: `levels` brackets deep in all, the prim's body
// included (a variant set and each variant's body take one each).
std::string nestedVariants(size_t levels);

// A reference whose custom data nests `levels` brackets deep in all (the metadata, the layer
// offset and the dictionaries), edited again by a second statement.
std::string nestedReferenceData(size_t levels);

// A package of `count` entries: a root layer that names each of the others as a sublayer.
std::string packagedSublayers(size_t count);

// Layers to write in the binary form, which can hold more than the text reader accepts.
Layer nestedDictionaryLayer(size_t depth);  // customLayerData: `depth` dictionaries in all
Layer deepPathLayer(size_t depth);          // a prim `depth` path elements below the root

}  // namespace usd::tools::shapes
