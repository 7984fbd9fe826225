/*
 * Turns a scene into GL objects once and then draws it frame by frame. upload replaces the
 * previous scene's buffers, textures and samplers and keeps the instances, which refer to meshes
 * by index as meshes refer to materials. draw fixes the frame's camera, then draws the opaque
 * instances and after them the sorted blended ones. For each, drawInstance derives feature bits
 * from mesh and material, and these bits select a program. Programs are cached by their bits and
 * outlive scenes; each gets the camera and lights at its first use in a frame.
 */
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "image/image_decoder.hpp"
#include "model/model_error.hpp"
#include "render/shaders.hpp"

namespace viewer {

namespace {

constexpr float kAmbient = 0.6f;
// The key light and the fill light, each along the direction its light travels.
constexpr float kLightDirections[6] = {-0.6f, -1.0f, -0.8f, 0.8f, -0.3f, 0.6f};
// Paired by index with kLightDirections, whose vectors useProgram normalises, so their lengths do
// not affect brightness.
constexpr float kLightIntensities[2] = {2.2f, 0.7f};
// The index is also the texture unit and the position in GpuMaterial::maps, so upload and
// featuresOf must list the maps in this same order.
constexpr const char* kMapNames[5] = {"uBaseColorMap", "uMetallicRoughnessMap", "uNormalMap",
                                      "uOcclusionMap", "uEmissiveMap"};

// glShaderSource copies the text, so `source` need not outlive the call. The compile status is not
// queried, as that would wait for the compiler.
GLuint compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// An image halved until both sides fit the largest texture the GPU takes.
Image fitted(const Image& image, uint32_t limit) {
  Image out = image;
  // Each pass averages 2 × 2 blocks, rounding down. A side of 1 stays 1 and the clamped
  // coordinates read it twice: with a limit of 4096, 8192 × 1 becomes 4096 × 1. An odd side loses
  // its last row or column, as 5 becomes 2 and only 0 to 3 are read.
  while (out.width > limit || out.height > limit) {
    Image half{std::max(1u, out.width / 2), std::max(1u, out.height / 2), {}};
    half.rgba.resize(size_t(half.width) * half.height * 4);
    for (uint32_t y = 0; y < half.height; ++y) {
      for (uint32_t x = 0; x < half.width; ++x) {
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (uint32_t dy = 0; dy < 2; ++dy)
            for (uint32_t dx = 0; dx < 2; ++dx) {
              uint32_t sx = std::min(out.width - 1, x * 2 + dx),
                       sy = std::min(out.height - 1, y * 2 + dy);
              sum += out.rgba[(size_t(sy) * out.width + sx) * 4 + c];
            }
          half.rgba[(size_t(y) * half.width + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
        }
      }
    }
    out = std::move(half);
  }
  return out;
}

// Mirroring transforms turn front faces into back faces.
bool mirrors(const Mat4& m) {
  // The determinant of the upper-left 3 × 3 part. A scale of (-1, 1, 1) gives -1, while mirroring
  // two axes gives 1 and keeps the winding.
  float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
              m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
              m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
  return det < 0;
}

GLenum modeOf(Primitive primitive) {
  switch (primitive) {
    case Primitive::Points:
      return GL_POINTS;
    case Primitive::Lines:
      return GL_LINES;
    case Primitive::LineLoop:
      return GL_LINE_LOOP;
    case Primitive::LineStrip:
      return GL_LINE_STRIP;
    case Primitive::Triangles:
      return GL_TRIANGLES;
  }
  return GL_TRIANGLES;
}

}  // namespace

Renderer::Renderer(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : context_(context) {
  makeCurrent();
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // No side shrinks below 1 in `fitted`, so a limit under 1 would keep it halving forever.
  if (maxTextureSize_ < 1) maxTextureSize_ = 4096;
  defaultMaterial_.material = defaultMaterial();
  // The programs of the commonest meshes (flat-shaded soups, and meshes with normals) compile
  // while the first model is read.
  prepareProgram(0);
  prepareProgram(kHasNormals);
}

Renderer::~Renderer() {
  // GL objects must be deleted while their own context is current, and before that context is
  // destroyed.
  makeCurrent();
  releaseScene();
  for (auto& [features, program] : programs_) glDeleteProgram(program.id);
  emscripten_webgl_destroy_context(context_);
}

Renderer::Program& Renderer::prepareProgram(int features) {
  // Adds an entry only for a new set of bits, so each set compiles once. References handed out
  // stay valid, because a std::map does not move its elements when others are added.
  auto [it, added] = programs_.try_emplace(features);
  Program& program = it->second;
  if (added) {
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexShader(features));
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentShader(features));
    program.id = glCreateProgram();
    glAttachShader(program.id, vertex);
    glAttachShader(program.id, fragment);
    glLinkProgram(program.id);
    // An attached shader is only marked here; it goes when the program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
  }
  return program;
}

const Renderer::Program& Renderer::useProgram(int features) {
  Program& program = prepareProgram(features);
  if (!program.located) {
    program.located = true;
    glUseProgram(program.id);
    // A uniform the program does not have gets location -1, which the glUniform calls ignore, so
    // one list of names serves all feature sets.
    auto at = [&](const char* name) { return glGetUniformLocation(program.id, name); };
    program.model = at("uModel");
    program.viewProjection = at("uViewProjection");
    program.normalMatrix = at("uNormalMatrix");
    program.pointSize = at("uPointSize");
    program.camera = at("uCamera");
    program.baseColor = at("uBaseColor");
    program.metallic = at("uMetallic");
    program.roughness = at("uRoughness");
    program.emissive = at("uEmissive");
    program.alphaMode = at("uAlphaMode");
    program.alphaCutoff = at("uAlphaCutoff");
    program.normalScale = at("uNormalScale");
    program.occlusionStrength = at("uOcclusionStrength");
    program.lightDirections = at("uLightDirections");
    program.lightIntensities = at("uLightIntensities");
    program.ambient = at("uAmbient");
    // Sampler uniforms are kept by the program and can be set only while it is in use, so once is
    // enough: map i is read from texture unit i, where drawInstance binds it.
    for (int i = 0; i < 5; ++i) glUniform1i(at(kMapNames[i]), i);
  }
  glUseProgram(program.id);
  // Later instances that share the program in this frame skip the block. A new program holds frame
  // 0 and draw raises frame_ before drawing, so its first use sends the values.
  if (program.frame != frame_) {
    program.frame = frame_;
    glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, viewProjection_.m.data());
    glUniform3f(program.camera, eye_.x, eye_.y, eye_.z);
    float directions[6];
    for (int light = 0; light < 2; ++light) {
      Vec3 d = normalize({kLightDirections[light * 3], kLightDirections[light * 3 + 1],
                          kLightDirections[light * 3 + 2]});
      directions[light * 3] = d.x, directions[light * 3 + 1] = d.y, directions[light * 3 + 2] = d.z;
    }
    glUniform3fv(program.lightDirections, 2, directions);
    glUniform1fv(program.lightIntensities, 2, kLightIntensities);
    glUniform1f(program.ambient, kAmbient);
    glUniform1f(program.pointSize, pointSize_);
  }
  return program;
}

int Renderer::featuresOf(const GpuMesh& mesh, const GpuMaterial& gpu) {
  // Normals and the other four maps are dropped even when present, so unlit drawing needs just two
  // programs, 64 and 66.
  if (gpu.material.unlit || mesh.lines) return kUnlit | (gpu.maps[0].texture ? kBaseColorMap : 0);
  int features = mesh.hasNormals ? kHasNormals : 0;
  const int maps[5] = {kBaseColorMap, kMetallicRoughnessMap, kNormalMap, kOcclusionMap,
                       kEmissiveMap};
  // A lit mesh with normals, a base colour map and a normal map gives 1 + 2 + 8 = 11.
  for (int i = 0; i < 5; ++i)
    if (gpu.maps[i].texture) features |= maps[i];
  return features;
}

void Renderer::makeCurrent() const { emscripten_webgl_make_context_current(context_); }

// Expects the context to be current, which both callers see to. Programs stay, as they depend on
// feature bits and not on the scene. Clearing the lists keeps a later call from deleting the same
// names again.
void Renderer::releaseScene() {
  for (GpuMesh& mesh : meshes_) {
    glDeleteVertexArrays(1, &mesh.vertexArray);
    glDeleteBuffers(static_cast<GLsizei>(mesh.buffers.size()), mesh.buffers.data());
  }
  glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  for (auto& [key, sampler] : samplers_) glDeleteSamplers(1, &sampler);
  meshes_.clear();
  instances_.clear();
  materials_.clear();
  textures_.clear();
  samplers_.clear();
}

void Renderer::upload(const Scene& scene) {
  makeCurrent();
  releaseScene();
  std::map<std::pair<int, bool>, GLuint> uploaded;  // by image and colour space
  for (const Material& material : scene.materials) {
    GpuMaterial gpu{material, {}};
    const TextureRef* refs[5] = {&material.baseColorTexture, &material.metallicRoughnessTexture,
                                 &material.normalTexture, &material.occlusionTexture,
                                 &material.emissiveTexture};
    for (int i = 0; i < 5; ++i) {
      if (!refs[i]->present()) continue;
      // Base colour and emissive images hold colours, which an sRGB texture turns linear when
      // sampled; the other three hold plain data. An image used both as base colour and as normal
      // map is therefore uploaded twice, one shared by occlusion and metallic-roughness once.
      bool srgb = i == 0 || i == 4;
      auto key = std::make_pair(refs[i]->image, srgb);
      auto found = uploaded.find(key);
      if (found == uploaded.end())
        found = uploaded.emplace(key, texture(scene, *refs[i], srgb)).first;
      // Filter and wrap settings live in the sampler, so references to one image may differ in
      // them and still share its texture.
      gpu.maps[i] = {found->second, sampler(refs[i]->sampler)};
    }
    materials_.push_back(gpu);
  }
  // Meshes and materials keep the scene's order, because the indices in instances and meshes are
  // used unchanged.
  for (const Mesh& mesh : scene.meshes) meshes_.push_back(uploadMesh(mesh));
  instances_ = scene.instances;
}

GLuint Renderer::texture(const Scene& scene, const TextureRef& ref, bool srgb) {
  const Image& source = scene.images[static_cast<size_t>(ref.image)];
  uint32_t limit = static_cast<uint32_t>(maxTextureSize_);
  // Declared outside the branch so that a reduced copy lives until glTexImage2D has read it.
  Image resized;
  const Image* image = &source;
  if (source.width > limit || source.height > limit) {
    resized = fitted(source, limit);
    image = &resized;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, GLsizei(image->width),
               GLsizei(image->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
  // Built for each texture because a sampler may ask for a mipmap filter, and without the levels
  // such a texture is incomplete and samples as black.
  glGenerateMipmap(GL_TEXTURE_2D);
  textures_.push_back(texture);
  return texture;
}

GLuint Renderer::sampler(const Sampler& sampler) {
  // Equal settings share one GL sampler. While bound to a unit it overrides the filter and wrap
  // settings of the texture there.
  auto key = std::make_tuple(sampler.magFilter, sampler.minFilter, sampler.wrapS, sampler.wrapT);
  if (auto it = samplers_.find(key); it != samplers_.end()) return it->second;
  GLuint id = 0;
  glGenSamplers(1, &id);
  glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
  glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_S, sampler.wrapS);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_T, sampler.wrapT);
  samplers_.emplace(key, id);
  return id;
}

Renderer::GpuMesh Renderer::uploadMesh(const Mesh& mesh) {
  GpuMesh gpu;
  gpu.mode = modeOf(mesh.primitive);
  gpu.lines = mesh.primitive != Primitive::Triangles;
  gpu.material = mesh.material;
  gpu.bounds = mesh.bounds;
  glGenVertexArrays(1, &gpu.vertexArray);
  glBindVertexArray(gpu.vertexArray);
  // An attribute the mesh lacks is fed as a constant. That value belongs to the context, not to
  // the vertex array, which works because each mesh passes the same constant for a given location.
  // The colour constant is white, so it leaves the base colour as it is.
  auto attribute = [&](GLuint location, const std::vector<float>& values, GLint width,
                       std::array<float, 4> constant) {
    if (values.empty()) {
      glDisableVertexAttribArray(location);
      glVertexAttrib4f(location, constant[0], constant[1], constant[2], constant[3]);
      return;
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    gpu.buffers.push_back(buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(values.size() * sizeof(float)), values.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, width, GL_FLOAT, GL_FALSE, 0, nullptr);
  };
  attribute(0, mesh.positions, 3, {0, 0, 0, 1});
  attribute(1, mesh.normals, 3, {0, 0, 1, 0});
  attribute(2, mesh.texcoords, 2, {0, 0, 0, 0});
  attribute(3, mesh.colors, 4, {1, 1, 1, 1});
  gpu.hasNormals = !mesh.normals.empty();
  if (!mesh.indices.empty()) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    gpu.buffers.push_back(buffer);
    // The bound vertex array records this binding, so drawInstance finds the indices by binding
    // the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (mesh.vertexCount() <= 65536) {  // half the bytes to upload, as welded meshes are
      std::vector<uint16_t> shortIndices(mesh.indices.begin(), mesh.indices.end());
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(shortIndices.size() * 2),
                   shortIndices.data(), GL_STATIC_DRAW);
      gpu.indexType = GL_UNSIGNED_SHORT;
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * 4),
                   mesh.indices.data(), GL_STATIC_DRAW);
      gpu.indexType = GL_UNSIGNED_INT;
    }
    gpu.indexed = true;
    gpu.count = static_cast<GLsizei>(mesh.indices.size());
  } else {
    gpu.count = static_cast<GLsizei>(mesh.vertexCount());
  }
  // Unbound so that later index buffer bindings do not change this mesh's vertex array.
  glBindVertexArray(0);
  return gpu;
}

void Renderer::draw(const OrbitCamera& camera, uint32_t width, uint32_t height) {
  makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  glClearColor(0.07f, 0.07f, 0.08f, 1);
  glClearDepthf(1);
  // glClear obeys the depth mask, so writing must be on for the depth buffer to be cleared.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  ++frame_;
  viewProjection_ = camera.projection(float(width) / float(height)) * camera.view();
  eye_ = camera.position();
  // One pixel per 360 rows: 720 rows give 2 and 1080 give 3, heights under 360 still get 1, and
  // those above 2880 stay at 8.
  pointSize_ = std::clamp(float(height) / 360.0f, 1.0f, 8.0f);
  Vec3 eye = eye_;

  // Opaque and masked meshes first, then blended ones from the farthest to the nearest.
  std::vector<std::pair<float, const Instance*>> blended;
  for (const Instance& instance : instances_) {
    const GpuMesh& mesh = meshes_[instance.mesh];
    const GpuMaterial& material = mesh.material >= 0 ? materials_[mesh.material] : defaultMaterial_;
    if (material.material.alphaMode == AlphaMode::Blend) {
      // One distance per instance, from the eye to the centre of its box in world space, so
      // triangles inside an instance are not sorted. An empty box counts as lying at the origin.
      Box box = transformBox(mesh.bounds, instance.transform);
      Vec3 centre = box.empty() ? Vec3{} : (box.min + box.max) * 0.5f;
      // The pointers hold because nothing changes instances_ during a draw.
      blended.push_back({length(centre - eye), &instance});
      continue;
    }
    drawInstance(instance);
  }
  std::sort(blended.begin(), blended.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the cleared value of 1 survives: a fragment of alpha 0.4
  // leaves 0.4 + 1 × 0.6 = 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The depth test stays on, so opaque surfaces still hide blended ones behind them, but blended
  // surfaces write no depth and cannot hide one another.
  glDepthMask(GL_FALSE);
  for (const auto& [distance, instance] : blended) drawInstance(*instance);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::drawInstance(const Instance& instance) {
  const GpuMesh& mesh = meshes_[instance.mesh];
  if (mesh.count == 0) return;
  // A negative index, the default for a mesh, means no material of its own.
  const GpuMaterial& gpu = mesh.material >= 0 ? materials_[mesh.material] : defaultMaterial_;
  const Material& material = gpu.material;
  // Comes before the uniforms below, since glUniform calls go to the program in use. They are sent
  // anew for each instance, as the program may last have served another material.
  const Program& program = useProgram(featuresOf(mesh, gpu));
  glUniformMatrix4fv(program.model, 1, GL_FALSE, instance.transform.m.data());
  auto normal = normalMatrix(instance.transform);
  glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, normal.data());
  glUniform4fv(program.baseColor, 1, material.baseColor.data());
  glUniform1f(program.metallic, material.metallic);
  glUniform1f(program.roughness, material.roughness);
  glUniform3fv(program.emissive, 1, material.emissive.data());
  // The fragment shader compares this number with 1 for the cutoff and 2 for blending, so the
  // enumerators must keep those values.
  glUniform1i(program.alphaMode, static_cast<int>(material.alphaMode));
  glUniform1f(program.alphaCutoff, material.alphaCutoff);
  glUniform1f(program.normalScale, material.normalScale);
  glUniform1f(program.occlusionStrength, material.occlusionStrength);
  for (int i = 0; i < 5; ++i) {
    // A skipped unit keeps what an earlier draw bound, but the chosen program has no code that
    // reads it.
    if (!gpu.maps[i].texture) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, gpu.maps[i].texture);
    glBindSampler(i, gpu.maps[i].sampler);
  }
  if (material.doubleSided || mesh.lines) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A mirroring transform reverses the winding on screen, so clockwise triangles are then the
    // front ones.
    glFrontFace(mirrors(instance.transform) ? GL_CW : GL_CCW);
  }
  glBindVertexArray(mesh.vertexArray);
  if (mesh.indexed) {
    // With an index buffer bound, the last argument is a byte offset into it, so nullptr means
    // from the start.
    glDrawElements(mesh.mode, mesh.count, mesh.indexType, nullptr);
  } else {
    glDrawArrays(mesh.mode, 0, mesh.count);
  }
}

}  // namespace viewer
