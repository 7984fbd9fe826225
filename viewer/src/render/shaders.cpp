/*
 * Builds shader sources by putting a generated header in front of two fixed bodies. The header
 * turns feature bits into #define lines, and the #ifdef blocks in the bodies keep or drop code
 * accordingly, so one text serves lit, unlit, textured and plain meshes. The vertex stage passes
 * on world position, normal, texture coordinate and colour; the fragment stage shades from these
 * and the uniforms the renderer sets by name.
 */
#include "render/shaders.hpp"

namespace viewer {

namespace {

std::string header(int features) {
  // GLSL ES requires the version directive on the first line, and the bodies begin with a line
  // break, so the header has to come first.
  std::string out = "#version 300 es\n";
  // The position of a name is the bit number of its ShaderFeature value, so both lists must change
  // together. Features 11 = 1 + 2 + 8 define HAS_NORMALS, BASE_COLOR_MAP and NORMAL_MAP.
  const char* names[] = {"HAS_NORMALS", "BASE_COLOR_MAP", "METALLIC_ROUGHNESS_MAP",
                         "NORMAL_MAP",  "OCCLUSION_MAP",  "EMISSIVE_MAP",
                         "UNLIT"};
  for (int bit = 0; bit < 7; ++bit)
    if (features & (1 << bit)) out += std::string("#define ") + names[bit] + "\n";
  return out;
}

// Locations 0 to 3 are those to which uploadMesh binds its buffers. Without HAS_NORMALS vNormal is
// left unwritten, and the fragment stage then takes its normal from the derivatives of vWorld.
const char* const kVertexBody = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexcoord;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform float uPointSize;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vTexcoord;
out vec4 vColor;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
#ifdef HAS_NORMALS
  vNormal = uNormalMatrix * aNormal;
#endif
  vTexcoord = aTexcoord;
  vColor = aColor;
  gl_Position = uViewProjection * world;
  gl_PointSize = uPointSize;
}
)";

// Lambert diffuse over pi and a GGX specular lobe with Smith visibility and Schlick Fresnel;
// colours stay linear until the final sRGB step.
const char* const kFragmentBody = R"(
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vTexcoord;
in vec4 vColor;
uniform vec3 uCamera;
uniform vec4 uBaseColor;
uniform float uMetallic;
uniform float uRoughness;
uniform vec3 uEmissive;
uniform int uAlphaMode;
uniform float uAlphaCutoff;
uniform float uNormalScale;
uniform float uOcclusionStrength;
uniform sampler2D uBaseColorMap;
uniform sampler2D uMetallicRoughnessMap;
uniform sampler2D uNormalMap;
uniform sampler2D uOcclusionMap;
uniform sampler2D uEmissiveMap;
uniform vec3 uLightDirections[2];
uniform float uLightIntensities[2];
uniform float uAmbient;
out vec4 outColor;

const float PI = 3.14159265;

vec3 toSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}

void main() {
  vec4 base = uBaseColor * vColor;
#ifdef BASE_COLOR_MAP
  base *= texture(uBaseColorMap, vTexcoord);
#endif
  if (uAlphaMode == 1 && base.a < uAlphaCutoff) discard;
  float alpha = uAlphaMode == 2 ? base.a : 1.0;
#ifdef UNLIT
  outColor = vec4(toSrgb(base.rgb), alpha);
#else
#ifdef HAS_NORMALS
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
#else
  vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));  // the face's own, towards the viewer
#endif
#ifdef NORMAL_MAP
  // The map's frame from screen-space derivatives, as meshes carry no tangents here.
  vec3 mapped = (texture(uNormalMap, vTexcoord).xyz * 2.0 - 1.0) * vec3(uNormalScale, uNormalScale, 1.0);
  vec3 dp1 = dFdx(vWorld);
  vec3 dp2 = dFdy(vWorld);
  vec2 duv1 = dFdx(vTexcoord);
  vec2 duv2 = dFdy(vTexcoord);
  vec3 dp2perp = cross(dp2, n);
  vec3 dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float frame = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
  n = normalize(mat3(t * frame, b * frame, n) * mapped);
#endif
  float metallic = uMetallic;
  float roughness = uRoughness;
#ifdef METALLIC_ROUGHNESS_MAP
  vec4 mr = texture(uMetallicRoughnessMap, vTexcoord);
  roughness *= mr.g;
  metallic *= mr.b;
#endif
  roughness = clamp(roughness, 0.04, 1.0);
  float a2 = roughness * roughness * roughness * roughness;
  vec3 diffuse = base.rgb * (1.0 - metallic) / PI;
  vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
  vec3 v = normalize(uCamera - vWorld);
  float nv = max(dot(n, v), 1e-4);
  float k = a2 * 0.5;
  float viewTerm = nv * (1.0 - k) + k;
  vec3 color = vec3(0.0);
  for (int i = 0; i < 2; ++i) {
    vec3 l = -uLightDirections[i];
    float nl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float nh = max(dot(n, h), 0.0);
    float edge = 1.0 - max(dot(v, h), 0.0);
    float edge2 = edge * edge;
    vec3 fresnel = f0 + (1.0 - f0) * (edge2 * edge2 * edge);
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float specular = a2 / (PI * d * d) * 0.25 / ((nl * (1.0 - k) + k) * viewTerm);
    color += uLightIntensities[i] * nl * ((1.0 - fresnel) * diffuse + fresnel * specular);
  }
  float occlusion = 1.0;
#ifdef OCCLUSION_MAP
  occlusion = 1.0 + uOcclusionStrength * (texture(uOcclusionMap, vTexcoord).r - 1.0);
#endif
  color += uAmbient * (diffuse + f0 / PI) * occlusion;
  vec3 emissive = uEmissive;
#ifdef EMISSIVE_MAP
  emissive *= texture(uEmissiveMap, vTexcoord).rgb;
#endif
  outColor = vec4(toSrgb(color + emissive), alpha);
#endif
}
)";

}  // namespace

// Both stages of a program need the same bits, or the fragment stage could read a normal that the
// vertex stage did not write.
std::string vertexShader(int features) { return header(features) + kVertexBody; }
// Roughness is held at 0.04 or more, so a2 is at least 0.04^4 = 0.00000256 and the highlight's
// division by d * d never meets zero, even where nh is 1 and d equals a2. Light directions are
// negated because they point the way the light travels. Occlusion dims the ambient term alone:
// strength 0.5 and a map value of 0.2 give 1 + 0.5 × (0.2 - 1) = 0.6.
std::string fragmentShader(int features) { return header(features) + kFragmentBody; }

}  // namespace viewer
