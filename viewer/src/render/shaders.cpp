#include "render/shaders.hpp"

namespace viewer {

const char* const kVertexShader = R"(#version 300 es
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
  vNormal = uNormalMatrix * aNormal;
  vTexcoord = aTexcoord;
  vColor = aColor;
  gl_Position = uViewProjection * world;
  gl_PointSize = uPointSize;
}
)";

// Lighting follows the usual physically based split: Lambert diffuse over pi and a GGX specular
// lobe with Smith visibility and Schlick Fresnel; colours are linear until the final sRGB step.
const char* const kFragmentShader = R"(#version 300 es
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
uniform bool uUnlit;
uniform bool uHasNormals;
uniform float uNormalScale;
uniform float uOcclusionStrength;
uniform int uMaps;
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

// A normal map's frame from screen-space derivatives, for meshes that carry no tangents.
vec3 perturbNormal(vec3 n, vec3 mapped) {
  vec3 dp1 = dFdx(vWorld);
  vec3 dp2 = dFdy(vWorld);
  vec2 duv1 = dFdx(vTexcoord);
  vec2 duv2 = dFdy(vTexcoord);
  vec3 dp2perp = cross(dp2, n);
  vec3 dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
  return normalize(mat3(t * scale, b * scale, n) * mapped);
}

void main() {
  vec4 base = uBaseColor * vColor;
  if ((uMaps & 1) != 0) base *= texture(uBaseColorMap, vTexcoord);
  if (uAlphaMode == 1 && base.a < uAlphaCutoff) discard;
  float alpha = uAlphaMode == 2 ? base.a : 1.0;
  if (uUnlit) {
    outColor = vec4(toSrgb(base.rgb), alpha);
    return;
  }
  vec3 n;
  if (uHasNormals) {
    n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
  } else {
    n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));  // the face's own, towards the viewer
  }
  if ((uMaps & 4) != 0) {
    vec3 mapped = texture(uNormalMap, vTexcoord).xyz * 2.0 - 1.0;
    n = perturbNormal(n, mapped * vec3(uNormalScale, uNormalScale, 1.0));
  }
  float metallic = uMetallic;
  float roughness = uRoughness;
  if ((uMaps & 2) != 0) {
    vec4 mr = texture(uMetallicRoughnessMap, vTexcoord);
    roughness *= mr.g;
    metallic *= mr.b;
  }
  roughness = clamp(roughness, 0.04, 1.0);
  float a2 = roughness * roughness * roughness * roughness;
  vec3 diffuse = base.rgb * (1.0 - metallic);
  vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
  vec3 v = normalize(uCamera - vWorld);
  float nv = max(dot(n, v), 1e-4);
  vec3 color = vec3(0.0);
  for (int i = 0; i < 2; ++i) {
    vec3 l = -uLightDirections[i];
    float nl = max(dot(n, l), 0.0);
    if (nl <= 0.0) continue;
    vec3 h = normalize(l + v);
    float nh = max(dot(n, h), 0.0);
    float vh = max(dot(v, h), 0.0);
    vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    float d = a2 / (PI * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float k = a2 / 2.0;
    float visibility = 0.25 / ((nl * (1.0 - k) + k) * (nv * (1.0 - k) + k));
    vec3 specular = fresnel * d * visibility;
    color += uLightIntensities[i] * nl * ((1.0 - fresnel) * diffuse / PI + specular);
  }
  float occlusion = 1.0;
  if ((uMaps & 8) != 0) occlusion = 1.0 + uOcclusionStrength * (texture(uOcclusionMap, vTexcoord).r - 1.0);
  color += uAmbient * (diffuse + f0) / PI * occlusion;
  vec3 emissive = uEmissive;
  if ((uMaps & 16) != 0) emissive *= texture(uEmissiveMap, vTexcoord).rgb;
  color += emissive;
  outColor = vec4(toSrgb(color), alpha);
}
)";

}  // namespace viewer
