#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "image/image_decoder.hpp"
#include "model/model_error.hpp"
#include "render/shaders.hpp"

namespace viewer {

namespace {

constexpr float kAmbient = 0.9f;
// The key light and the fill light, each along the direction its light travels.
constexpr float kLightDirections[6] = {-0.6f, -1.0f, -0.8f, 0.8f, -0.3f, 0.6f};
constexpr float kLightIntensities[2] = {2.2f, 0.7f};
constexpr const char* kMapNames[5] = {"uBaseColorMap", "uMetallicRoughnessMap", "uNormalMap",
                                      "uOcclusionMap", "uEmissiveMap"};

GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// An image halved until both sides fit the largest texture the GPU takes.
Image fitted(const Image& image, uint32_t limit) {
  Image out = image;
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
  GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  glUseProgram(program_);
  auto at = [&](const char* name) { return glGetUniformLocation(program_, name); };
  uniforms_ = {at("uModel"),      at("uViewProjection"),  at("uNormalMatrix"),
               at("uPointSize"),  at("uCamera"),          at("uBaseColor"),
               at("uMetallic"),   at("uRoughness"),       at("uEmissive"),
               at("uAlphaMode"),  at("uAlphaCutoff"),     at("uUnlit"),
               at("uHasNormals"), at("uNormalScale"),     at("uOcclusionStrength"),
               at("uMaps"),       at("uLightDirections"), at("uLightIntensities"),
               at("uAmbient")};
  for (int i = 0; i < 5; ++i) glUniform1i(at(kMapNames[i]), i);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  if (maxTextureSize_ < 1) maxTextureSize_ = 4096;
  defaultMaterial_.material = defaultMaterial();
}

Renderer::~Renderer() {
  makeCurrent();
  releaseScene();
  glDeleteProgram(program_);
  emscripten_webgl_destroy_context(context_);
}

void Renderer::makeCurrent() const { emscripten_webgl_make_context_current(context_); }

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
      bool srgb = i == 0 || i == 4;
      auto key = std::make_pair(refs[i]->image, srgb);
      auto found = uploaded.find(key);
      if (found == uploaded.end())
        found = uploaded.emplace(key, texture(scene, *refs[i], srgb)).first;
      gpu.maps[i] = {found->second, sampler(refs[i]->sampler)};
    }
    materials_.push_back(gpu);
  }
  for (const Mesh& mesh : scene.meshes) meshes_.push_back(uploadMesh(mesh));
  instances_ = scene.instances;
}

GLuint Renderer::texture(const Scene& scene, const TextureRef& ref, bool srgb) {
  const Image& source = scene.images[static_cast<size_t>(ref.image)];
  uint32_t limit = static_cast<uint32_t>(maxTextureSize_);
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
  glGenerateMipmap(GL_TEXTURE_2D);
  textures_.push_back(texture);
  return texture;
}

GLuint Renderer::sampler(const Sampler& sampler) {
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
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    gpu.indexed = true;
    gpu.count = static_cast<GLsizei>(mesh.indices.size());
  } else {
    gpu.count = static_cast<GLsizei>(mesh.vertexCount());
  }
  glBindVertexArray(0);
  return gpu;
}

void Renderer::draw(const OrbitCamera& camera, uint32_t width, uint32_t height) {
  makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  glClearColor(0.07f, 0.07f, 0.08f, 1);
  glClearDepthf(1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glUseProgram(program_);
  Mat4 viewProjection = camera.projection(float(width) / float(height)) * camera.view();
  glUniformMatrix4fv(uniforms_.viewProjection, 1, GL_FALSE, viewProjection.m.data());
  Vec3 eye = camera.position();
  glUniform3f(uniforms_.camera, eye.x, eye.y, eye.z);
  float directions[6];
  for (int light = 0; light < 2; ++light) {
    Vec3 d = normalize({kLightDirections[light * 3], kLightDirections[light * 3 + 1],
                        kLightDirections[light * 3 + 2]});
    directions[light * 3] = d.x, directions[light * 3 + 1] = d.y, directions[light * 3 + 2] = d.z;
  }
  glUniform3fv(uniforms_.lightDirections, 2, directions);
  glUniform1fv(uniforms_.lightIntensities, 2, kLightIntensities);
  glUniform1f(uniforms_.ambient, kAmbient);
  glUniform1f(uniforms_.pointSize, std::clamp(float(height) / 360.0f, 1.0f, 8.0f));

  // Opaque and masked meshes first, then blended ones from the farthest to the nearest.
  std::vector<std::pair<float, const Instance*>> blended;
  for (const Instance& instance : instances_) {
    const GpuMesh& mesh = meshes_[instance.mesh];
    const GpuMaterial& material = mesh.material >= 0 ? materials_[mesh.material] : defaultMaterial_;
    if (material.material.alphaMode == AlphaMode::Blend) {
      Box box = transformBox(mesh.bounds, instance.transform);
      Vec3 centre = box.empty() ? Vec3{} : (box.min + box.max) * 0.5f;
      blended.push_back({length(centre - eye), &instance});
      continue;
    }
    drawInstance(instance);
  }
  std::sort(blended.begin(), blended.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const auto& [distance, instance] : blended) drawInstance(*instance);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::drawInstance(const Instance& instance) {
  const GpuMesh& mesh = meshes_[instance.mesh];
  if (mesh.count == 0) return;
  const GpuMaterial& gpu = mesh.material >= 0 ? materials_[mesh.material] : defaultMaterial_;
  const Material& material = gpu.material;
  glUniformMatrix4fv(uniforms_.model, 1, GL_FALSE, instance.transform.m.data());
  auto normal = normalMatrix(instance.transform);
  glUniformMatrix3fv(uniforms_.normalMatrix, 1, GL_FALSE, normal.data());
  glUniform4fv(uniforms_.baseColor, 1, material.baseColor.data());
  glUniform1f(uniforms_.metallic, material.metallic);
  glUniform1f(uniforms_.roughness, material.roughness);
  glUniform3fv(uniforms_.emissive, 1, material.emissive.data());
  glUniform1i(uniforms_.alphaMode, static_cast<int>(material.alphaMode));
  glUniform1f(uniforms_.alphaCutoff, material.alphaCutoff);
  glUniform1i(uniforms_.unlit, material.unlit || mesh.lines);
  glUniform1i(uniforms_.hasNormals, mesh.hasNormals);
  glUniform1f(uniforms_.normalScale, material.normalScale);
  glUniform1f(uniforms_.occlusionStrength, material.occlusionStrength);
  int maps = 0;
  for (int i = 0; i < 5; ++i) {
    if (!gpu.maps[i].texture) continue;
    maps |= 1 << i;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, gpu.maps[i].texture);
    glBindSampler(i, gpu.maps[i].sampler);
  }
  glUniform1i(uniforms_.maps, maps);
  if (material.doubleSided || mesh.lines) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(mirrors(instance.transform) ? GL_CW : GL_CCW);
  }
  glBindVertexArray(mesh.vertexArray);
  if (mesh.indexed) {
    glDrawElements(mesh.mode, mesh.count, GL_UNSIGNED_INT, nullptr);
  } else {
    glDrawArrays(mesh.mode, 0, mesh.count);
  }
}

}  // namespace viewer
