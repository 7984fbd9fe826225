// What a scene's web model carries besides shapes: texture coordinates, the images its materials
// use, and a clip of the placements that move. Every model passes the glTF validator.
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { before, describe, test } from "node:test";
import { createRequire } from "node:module";
import { read, root, runtime, useRuntimeProject, write } from "./project.mjs";
import { paintedScene, png, quad, reader, uvSet } from "./textured.mjs";

const standins = createRequire(resolve(import.meta.dirname, "../../../standins/package.json"));
const validator = standins("gltf-validator");

useRuntimeProject();

const files = {
  "textured/scene.usda": paintedScene(
    `${quad("Mapped", uvSet("st", "(0, 0), (1, 0), (1, 1), (0, 1)"))}\n${quad("Plain")}`,
    [
      { input: "diffuseColor", name: "Albedo", file: "./red.png" },
      { input: "emissiveColor", name: "Glow", file: "./notes.png" },
      { input: "normal", name: "Bumps", file: "./gone.png" },
    ],
  ),
  "textured/red.png": png,
  "textured/notes.png": "not an image",
  // The parent moves in a sublayer placed 24 time codes later; the child scales in the root.
  "moving/scene.usda": `#usda 1.0
(
    startTimeCode = 0
    timeCodesPerSecond = 24
    subLayers = [@./motion.usda@ (offset = 24)]
)
def Xform "World"
{
    uniform token[] xformOpOrder = ["xformOp:translate"]
${quad(
  "Growing",
  `double3 xformOp:scale.timeSamples = {
            24: (1, 1, 1),
            48: (2, 2, 2),
        }
        uniform token[] xformOpOrder = ["xformOp:scale"]`,
)}
${quad(
  "Turning",
  `float xformOp:rotateZ.timeSamples = {
            0: 0,
            48: 90,
        }
        uniform token[] xformOpOrder = ["xformOp:rotateZ"]`,
)}
    def Mesh "Waving"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points.timeSamples = {
            0: [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
            10: [(0, 0, 0), (1, 0, 1), (0, 1, 0)],
        }
    }
    def Scope "Looks"
    {
        def Material "Painted"
        {
        }
    }
}
${quad("Still", 'double3 xformOp:translate = (5, 0, 0)\n        uniform token[] xformOpOrder = ["xformOp:translate"]')}
`,
  "moving/motion.usda": `#usda 1.0
over "World"
{
    double3 xformOp:translate.timeSamples = {
        0: (0, 0, 0),
        12: (2, 0, 0),
    }
}
`,
};

let models = 0;
async function webModel(path, action = "to_glb") {
  const { revision } = await read(path);
  let bytes, result;
  if (action === "preview") {
    const answer = await runtime.ok({ op: "preview", root, path, revision });
    bytes = Buffer.from(answer.glb, "base64");
    result = { warnings: answer.warnings, unsupported: answer.unsupported };
  } else {
    const output = path.replace(/\.usda$/, `.${++models}.glb`);
    const answer = await write({ path, revision, output, action });
    assert.equal(answer.ok, true, answer.message);
    bytes = await readFile(join(root, output));
    result = answer.answer.result;
  }
  const report = await validator.validateBytes(new Uint8Array(bytes));
  assert.equal(report.issues.numErrors, 0, JSON.stringify(report.issues.messages.slice(0, 5)));
  const jsonLength = bytes.readUInt32LE(12);
  const gltf = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString("utf8"));
  const bin = bytes.subarray(20 + jsonLength + 8);
  const accessor = (index) => {
    const a = gltf.accessors[index];
    const view = gltf.bufferViews[a.bufferView];
    const size = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 }[a.type];
    const floats = new Float32Array(
      bin.buffer,
      bin.byteOffset + view.byteOffset + (a.byteOffset ?? 0),
      a.count * size,
    );
    return Array.from({ length: a.count }, (_, i) =>
      Array.from(floats.subarray(i * size, i * size + size), (v) => Math.round(v * 1e4) / 1e4),
    );
  };
  return { gltf, result, accessor, bin };
}

const round = (values) => values.map((v) => Math.round(v * 1e4) / 1e4);

describe("textures and texture coordinates", () => {
  before(async () => {
    for (const [path, content] of Object.entries(files)) {
      await mkdir(join(root, dirname(path)), { recursive: true });
      await writeFile(join(root, path), content);
    }
  });

  test("texture coordinates are written with glTF's vertical direction", async () => {
    const { gltf, accessor } = await webModel("textured/scene.usda");
    const mapped = gltf.meshes[gltf.nodes.findIndex((n) => n.name === "/World/Mapped")];
    const uvs = accessor(mapped.primitives[0].attributes.TEXCOORD_0);
    // Faces are split into triangles, so compare as a set of corners.
    assert.deepEqual(new Set(uvs.map((uv) => uv.join())), new Set(["0,1", "1,1", "1,0", "0,0"]));
    const plain = gltf.meshes[gltf.nodes.findIndex((n) => n.name === "/World/Plain")];
    assert.equal(plain.primitives[0].attributes.TEXCOORD_0, undefined);
  });

  test("an image a material uses is embedded once; missing and unreadable ones are warnings", async () => {
    const { gltf, result, bin } = await webModel("textured/scene.usda");
    assert.equal(gltf.images.length, 1);
    assert.equal(gltf.images[0].mimeType, "image/png");
    const view = gltf.bufferViews[gltf.images[0].bufferView];
    assert.deepEqual(bin.subarray(view.byteOffset, view.byteOffset + view.byteLength), png);
    assert.deepEqual(gltf.samplers, [{ wrapS: 33071, wrapT: 10497 }]);
    const byNode = (name) =>
      gltf.materials[gltf.meshes[gltf.nodes.findIndex((n) => n.name === name)].primitives[0].material];
    const mapped = byNode("/World/Mapped");
    assert.deepEqual(mapped.pbrMetallicRoughness.baseColorTexture, { index: 0 });
    assert.equal(mapped.normalTexture, undefined);
    assert.equal(mapped.emissiveTexture, undefined);
    // Without texture coordinates the same material draws its constant values.
    const plain = byNode("/World/Plain");
    assert.equal(plain.name, mapped.name);
    assert.equal(plain.pbrMetallicRoughness.baseColorTexture, undefined);
    assert.deepEqual(result.warnings.filter((w) => w.includes("texture")).sort(), [
      "/World/Looks/Painted: the texture gone.png could not be read; the material shows its constant colour",
      "/World/Looks/Painted: the texture notes.png is not a PNG or JPEG image; the material shows its constant colour",
    ]);
  });
});

// Two UV sets and a material whose textures read different ones, bound to a mesh with both
// sets and to one with only the second.
const second = uvSet("UVMap", "(0, 0), (0.5, 0), (0.5, 0.5), (0, 0.5)");
const twoSets = {
  "uvsets/scene.usda": paintedScene(
    `${quad("Both", `${second}\n        ${uvSet("st", "(0, 0), (1, 0), (1, 1), (0, 1)")}`)}\n${quad("OnlySecond", second)}`,
    [
      { input: "diffuseColor", name: "Albedo", file: "./red.png", from: "Second" },
      { input: "emissiveColor", name: "Glow", file: "./red.png", from: "First" },
      { input: "normal", name: "Bumps", file: "./red.png", from: "Absent" },
    ],
    reader("Second", "UVMap") + reader("First", "st") + reader("Absent", "st1"),
  ),
  "uvsets/red.png": png,
};

describe("textures reading the UV set their reader names", () => {
  before(async () => {
    for (const [path, content] of Object.entries(twoSets)) {
      await mkdir(join(root, dirname(path)), { recursive: true });
      await writeFile(join(root, path), content);
    }
  });

  for (const action of ["to_glb", "preview"]) {
    test(`${action}: each texture takes its set's TEXCOORD; a missing set falls back to the first with a warning`, async () => {
      const { gltf, result, accessor } = await webModel("uvsets/scene.usda", action);
      const primitive = (name) => gltf.meshes[gltf.nodes.findIndex((n) => n.name === name)].primitives[0];
      const uvsOf = (name, set) =>
        new Set(accessor(primitive(name).attributes[`TEXCOORD_${set}`]).map((uv) => uv.join()));
      // The mesh's sets in a fixed order: st first, then UVMap.
      assert.deepEqual(uvsOf("/World/Both", 0), new Set(["0,1", "1,1", "1,0", "0,0"]));
      assert.deepEqual(uvsOf("/World/Both", 1), new Set(["0,1", "0.5,1", "0.5,0.5", "0,0.5"]));
      assert.deepEqual(uvsOf("/World/OnlySecond", 0), new Set(["0,1", "0.5,1", "0.5,0.5", "0,0.5"]));
      assert.equal(primitive("/World/OnlySecond").attributes.TEXCOORD_1, undefined);
      const coordinates = (name) => {
        const m = gltf.materials[primitive(name).material];
        return [m.pbrMetallicRoughness.baseColorTexture, m.emissiveTexture, m.normalTexture].map(
          (t) => t.texCoord ?? 0,
        );
      };
      const cases = [
        // mesh, [base colour (UVMap), emissive (st), normal (st1, on no mesh)]
        ["/World/Both", [1, 0, 0]],
        ["/World/OnlySecond", [0, 0, 0]],
      ];
      for (const [mesh, expected] of cases) assert.deepEqual(coordinates(mesh), expected, mesh);
      assert.deepEqual(result.warnings.filter((w) => w.includes("UV set")).sort(), [
        "/World/Looks/Painted: the emissiveColor texture reads the UV set st, which is not among its geometry's (UVMap); it reads UVMap instead",
        "/World/Looks/Painted: the normal texture reads the UV set st1, which is not among its geometry's (UVMap); it reads UVMap instead",
        "/World/Looks/Painted: the normal texture reads the UV set st1, which is not among its geometry's (st, UVMap); it reads st instead",
      ]);
    });
  }
});

// Texture coordinates under names of their own: typed as such, or pairs given per point or per
// face corner, indexed or not. Pairs for the whole mesh are not coordinates.
const ownNames = {
  "ownsets/scene.usda": paintedScene(
    quad(
      "Mesh",
      [
        uvSet("st", "(0, 0), (1, 0), (1, 1), (0, 1)"),
        uvSet("detail", "(0, 0), (2, 0), (2, 2), (0, 2)"),
        `float2[] primvars:lightmap = [(0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75)] (
            interpolation = "faceVarying"
        )`,
        `texCoord2f[] primvars:decal = [(0, 0), (0.5, 0.5)] (
            interpolation = "faceVarying"
        )
        int[] primvars:decal:indices = [0, 1, 1, 0]`,
        `float2[] primvars:offset = [(0.5, 0.5)] (
            interpolation = "constant"
        )`,
      ].join("\n        "),
    ),
    [
      {
        input: "diffuseColor",
        name: "Albedo",
        file: "./red.png",
        from: "Detail",
      },
      {
        input: "emissiveColor",
        name: "Glow",
        file: "./red.png",
        from: "Lightmap",
      },
      { input: "normal", name: "Bumps", file: "./red.png", from: "Offset" },
    ],
    reader("Detail", "detail") +
      reader("Lightmap", "lightmap") +
      reader("Offset", "offset"),
  ),
  "ownsets/red.png": png,
};

describe("texture coordinates under their own names", () => {
  before(async () => {
    for (const [path, content] of Object.entries(ownNames)) {
      await mkdir(join(root, dirname(path)), { recursive: true });
      await writeFile(join(root, path), content);
    }
  });

  for (const action of ["to_glb", "preview"]) {
    test(`${action}: a reader's varname finds its set; pairs for the whole mesh are not a set`, async () => {
      const { gltf, result, accessor } = await webModel(
        "ownsets/scene.usda",
        action,
      );
      const [primitive] =
        gltf.meshes[gltf.nodes.findIndex((n) => n.name === "/World/Mesh")]
          .primitives;
      const uvsOf = (set) =>
        new Set(
          accessor(primitive.attributes[`TEXCOORD_${set}`]).map((uv) =>
            uv.join(),
          ),
        );
      const sets = [
        // TEXCOORD_n, its coordinates (v flipped)
        [0, ["0,1", "1,1", "1,0", "0,0"]],
        [1, ["0,1", "2,1", "2,-1", "0,-1"]],
        [2, ["0.25,0.75", "0.75,0.75", "0.75,0.25", "0.25,0.25"]],
        [3, ["0,1", "0.5,0.5"]],
      ];
      for (const [set, expected] of sets)
        assert.deepEqual(uvsOf(set), new Set(expected), `TEXCOORD_${set}`);
      assert.equal(primitive.attributes.TEXCOORD_4, undefined);
      const m = gltf.materials[primitive.material];
      const textures = [
        m.pbrMetallicRoughness.baseColorTexture,
        m.emissiveTexture,
        m.normalTexture,
      ];
      assert.deepEqual(
        textures.map((t) => t.texCoord ?? 0),
        [1, 2, 0],
      );
      assert.deepEqual(
        result.warnings.filter((w) => w.includes("UV set")),
        [
          "/World/Looks/Painted: the normal texture reads the UV set offset, which is not among its geometry's (st, detail, lightmap, decal); it reads st instead",
        ],
      );
    });
  }
});

describe("clips from time samples", () => {
  for (const action of ["to_glb", "preview"]) {
    test(`${action}: moving placements become channels, in seconds, with time offsets applied`, async () => {
      const { gltf, accessor, result } = await webModel("moving/scene.usda", action);
      // Moving points would need morph targets: the model says it shows them still.
      assert.deepEqual(result.unsupported, ["/World/Waving: its moving points are shown at one time"]);
      assert.equal(gltf.animations.length, 1);
      const [clip] = gltf.animations;
      assert.equal(clip.name, "Scene");
      const node = (name) => gltf.nodes.findIndex((n) => n.name === name);
      const channel = (name, path) => {
        const c = clip.channels.find((ch) => ch.target.node === node(name) && ch.target.path === path);
        const sampler = clip.samplers[c.sampler];
        assert.equal(sampler.interpolation, "LINEAR");
        return { times: accessor(sampler.input).flat(), values: accessor(sampler.output) };
      };
      // The parent's samples at 0 and 12 land on 24 and 36; the child's own at 24 and 48.
      const growing = channel("/World/Growing", "scale");
      assert.deepEqual(growing.times, [1, 1.5, 2]);
      assert.deepEqual(growing.values, [
        [1, 1, 1],
        [1.5, 1.5, 1.5],
        [2, 2, 2],
      ]);
      assert.deepEqual(channel("/World/Growing", "translation").values, [
        [0, 0, 0],
        [2, 0, 0],
        [2, 0, 0],
      ]);
      const turning = channel("/World/Turning", "rotation");
      assert.deepEqual(turning.times, [0, 1, 1.5, 2]);
      assert.deepEqual(turning.values.at(-1), round([0, 0, Math.SQRT1_2, Math.SQRT1_2]));
      // A placement that holds still keeps its matrix and has no channel.
      assert.deepEqual(gltf.nodes[node("/Still")].matrix.slice(12), [5, 0, 0, 1]);
      assert.equal(clip.channels.filter((ch) => ch.target.node === node("/Still")).length, 0);
      // An animated node starts in the pose the scene is read at.
      assert.deepEqual(gltf.nodes[node("/World/Growing")].scale, [1, 1, 1]);
    });
  }
});
