#pragma once
// Draws a scene with WebGL2 into one context. Every call first makes that context current, since
// one module instance serves every viewer of the page.
#include <GLES3/gl3.h>
#include <emscripten/html5_webgl.h>

#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "scene/orbit_camera.hpp"
#include "scene/scene.hpp"

namespace viewer {

class Renderer {
 public:
  // Takes over a registered context and builds the program.
  explicit Renderer(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context);
  // Releases every GPU object and the context's registration.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Uploads the scene's meshes, materials and images in place of the previous ones.
  void upload(const Scene& scene);
  // Draws one frame of `width` × `height` pixels.
  void draw(const OrbitCamera& camera, uint32_t width, uint32_t height);

 private:
  struct GpuMesh {
    GLuint vertexArray = 0;
    std::vector<GLuint> buffers;
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 0;
    bool indexed = false;
    GLenum indexType = GL_UNSIGNED_INT;
    bool hasNormals = false;
    bool lines = false;  // points and lines are drawn unlit
    int material = -1;
    Box bounds;
  };
  struct GpuTexture {
    GLuint texture = 0;
    GLuint sampler = 0;
  };
  struct GpuMaterial {
    Material material;
    std::array<GpuTexture, 5> maps;  // in the order of the MapBit values
  };

  void makeCurrent() const;
  void releaseScene();
  GpuMesh uploadMesh(const Mesh& mesh);
  GLuint texture(const Scene& scene, const TextureRef& ref, bool srgb);
  GLuint sampler(const Sampler& sampler);
  void drawInstance(const Instance& instance);
  static int featuresOf(const GpuMesh& mesh, const GpuMaterial& material);

  struct Program {
    GLuint id = 0;
    bool located = false;  // uniform locations looked up (which waits for the link)
    GLint model, viewProjection, normalMatrix, pointSize, camera, baseColor, metallic, roughness,
        emissive, alphaMode, alphaCutoff, normalScale, occlusionStrength, lightDirections,
        lightIntensities, ambient;
    uint64_t frame = 0;  // the last frame whose camera and lights it was given
  };
  // Starts compiling and linking the program of these features; the GPU does it meanwhile.
  Program& prepareProgram(int features);
  // The program of these features, in use and set up for this frame.
  const Program& useProgram(int features);

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
  std::map<int, Program> programs_;
  uint64_t frame_ = 0;
  Mat4 viewProjection_;
  Vec3 eye_;
  float pointSize_ = 1;
  GLint maxTextureSize_ = 4096;
  std::vector<GpuMesh> meshes_;
  std::vector<Instance> instances_;
  std::vector<GpuMaterial> materials_;
  GpuMaterial defaultMaterial_;
  std::vector<GLuint> textures_;
  std::map<std::tuple<int, int, int, int>, GLuint> samplers_;
};

}  // namespace viewer
