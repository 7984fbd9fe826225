// A generated text scene for the reading benchmarks: materials, then blocks of an Xform holding a
// grid Mesh (counts, indices, points, normals, texture coordinates, a material binding). Grid sides
// cycle so that small and large meshes mix. Values come from a fixed seed: every run writes the
// same bytes.
import { openSync, writeSync, closeSync } from "node:fs";

const gridSides = [8, 16, 32, 64];
const materialCount = 16;

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const num = (v) => String(Number(v.toFixed(4)));
const tuple = (...values) => `(${values.map(num).join(", ")})`;

function header() {
  let text =
    `#usda 1.0\n(\n    defaultPrim = "World"\n    metersPerUnit = 1\n    upAxis = "Y"\n)\n\n` +
    `def Xform "World"\n{\n    def Scope "Materials"\n    {\n`;
  const next = random(7);
  for (let m = 0; m < materialCount; m++) {
    text +=
      `        def Material "Mat${m}"\n        {\n` +
      `            token outputs:surface.connect = </World/Materials/Mat${m}/Surface.outputs:surface>\n\n` +
      `            def Shader "Surface"\n            {\n` +
      `                uniform token info:id = "UsdPreviewSurface"\n` +
      `                color3f inputs:diffuseColor = ${tuple(next(), next(), next())}\n` +
      `                float inputs:metallic = ${num(next())}\n` +
      `                float inputs:roughness = ${num(next())}\n` +
      `                token outputs:surface\n            }\n        }\n`;
  }
  return text + "    }\n";
}

/** One block; `vertices` is the number of mesh points it holds. */
function block(index, side = gridSides[index % gridSides.length]) {
  const next = random(index + 1);
  const size = 1 + next() * 4;
  const points = [];
  const normals = [];
  const st = [];
  for (let y = 0; y < side; y++)
    for (let x = 0; x < side; x++) {
      const u = x / (side - 1);
      const v = y / (side - 1);
      const h = Math.sin(u * 6.283 + index) * Math.cos(v * 3.141) * 0.25 * size;
      points.push(tuple((u - 0.5) * size, h, (v - 0.5) * size));
      const nx = next() - 0.5;
      const nz = next() - 0.5;
      const len = Math.hypot(nx, 1, nz);
      normals.push(tuple(nx / len, 1 / len, nz / len));
      st.push(tuple(u, v));
    }
  const indices = [];
  for (let y = 0; y + 1 < side; y++)
    for (let x = 0; x + 1 < side; x++) {
      const i = y * side + x;
      indices.push(i, i + 1, i + side + 1, i + side);
    }
  const counts = new Array(indices.length / 4).fill(4);
  const half = size / 2;
  const text =
    `\n    def Xform "Block_${index}"\n    {\n` +
    `        double3 xformOp:translate = ${tuple((index % 97) * 6, 0, Math.floor(index / 97) * 6)}\n` +
    `        uniform token[] xformOpOrder = ["xformOp:translate"]\n\n` +
    `        def Mesh "Mesh"\n        {\n` +
    `            uniform bool doubleSided = 0\n` +
    `            float3[] extent = [${tuple(-half, -half, -half)}, ${tuple(half, half, half)}]\n` +
    `            int[] faceVertexCounts = [${counts.join(", ")}]\n` +
    `            int[] faceVertexIndices = [${indices.join(", ")}]\n` +
    `            rel material:binding = </World/Materials/Mat${index % materialCount}>\n` +
    `            normal3f[] normals = [${normals.join(", ")}] (\n` +
    `                interpolation = "vertex"\n            )\n` +
    `            point3f[] points = [${points.join(", ")}]\n` +
    `            texCoord2f[] primvars:st = [${st.join(", ")}] (\n` +
    `                interpolation = "vertex"\n            )\n` +
    `            uniform token subdivisionScheme = "none"\n        }\n    }\n`;
  return { text, vertices: side * side };
}

/**
 * Writes the scene to `file`, adding blocks until it holds `bytes` bytes or `blocks` blocks,
 * whichever comes first; `side` fixes every grid's side. Answers its size and what it holds.
 */
export function writeScene(file, { bytes = Infinity, blocks = Infinity, side }) {
  const fd = openSync(file, "w");
  try {
    let size = 0;
    const write = (text) => {
      size += writeSync(fd, text);
    };
    write(header());
    let meshes = 0;
    let vertices = 0;
    while (size < bytes && meshes < blocks) {
      const b = block(meshes++, side);
      vertices += b.vertices;
      write(b.text);
    }
    write("}\n");
    return { bytes: size, meshes, vertices };
  } finally {
    closeSync(fd);
  }
}

/** Material `M<k>` of `/Looks`: a preview surface whose colour is `./textures/t<k>.png`. */
export function texturedMaterial(k) {
  return `    def Material "M${k}"
    {
        token outputs:surface.connect = </Looks/M${k}/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/M${k}/Albedo.outputs:rgb>
            token outputs:surface
        }
        def Shader "Albedo"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @./textures/t${k}.png@
            float3 outputs:rgb
        }
    }
`;
}
