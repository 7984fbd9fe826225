#pragma once
// tinygltf as the viewer uses it: no file system and no image decoding of its own (the file list
// and image_decoder serve both). Every file including tinygltf includes it through this header, so
// that its classes look the same everywhere.
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include "tiny_gltf.h"
