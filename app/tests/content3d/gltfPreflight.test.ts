import { describe, expect, it } from "vitest";
import { gltfPreflight, gltfPreflightTexts as texts } from "../../src/content3d/gltfPreflight";

const encoder = new TextEncoder();
const asset = { version: "2.0" };
const gltf = (manifest: object) => encoder.encode(JSON.stringify({ asset, ...manifest }));

/** A GLB around `json`, padded to 4 bytes; `patch` changes header words after the fact. */
function glb(json: string, patch: (view: DataView) => void = () => {}): Uint8Array {
  const manifest = encoder.encode(json.padEnd(Math.ceil(json.length / 4) * 4, " "));
  const bytes = new Uint8Array(20 + manifest.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, bytes.length, true);
  view.setUint32(12, manifest.length, true);
  view.setUint32(16, 0x4e4f534a, true);
  bytes.set(manifest, 20);
  patch(view);
  return bytes;
}

/** `count` nodes, each the only child of the one before. */
const chain = (count: number) =>
  Array.from({ length: count }, (_, i) => (i + 1 < count ? { children: [i + 1] } : {}));

const validGlb = () => glb(JSON.stringify({ asset }));
const outsideName = "EXT_" + "x".repeat(100);

describe("gltfPreflight", () => {
  it.each<[string, Uint8Array, string]>([
    [
      "a GLB whose length is one byte short",
      glb(JSON.stringify({ asset }), (v) => v.setUint32(8, v.getUint32(8, true) - 1, true)),
      texts.badGlb,
    ],
    ["a GLB of version 1", glb(JSON.stringify({ asset }), (v) => v.setUint32(4, 1, true)), texts.badGlb],
    [
      "a GLB whose first chunk is binary",
      glb(JSON.stringify({ asset }), (v) => v.setUint32(16, 0x004e4942, true)),
      texts.badGlb,
    ],
    ["a GLB shorter than its header", validGlb().subarray(0, 12), texts.badGlb],
    [
      "an unaligned manifest chunk",
      glb(JSON.stringify({ asset }), (v) => v.setUint32(12, 5, true)),
      texts.glbChunk,
    ],
    [
      "a manifest chunk past the end",
      glb(JSON.stringify({ asset }), (v) => v.setUint32(12, 400, true)),
      texts.glbChunk,
    ],
    ["a manifest over 4 MiB", gltf({ pad: " ".repeat(4_194_304) }), texts.manifestTooLarge],
    ["text that is not JSON", encoder.encode("{ asset: "), texts.notJson],
    ["bytes that are not UTF-8", new Uint8Array([0x7b, 0xff, 0x7d]), texts.notJson],
    ["a glTF 1 manifest", encoder.encode(JSON.stringify({ asset: { version: "1.0" } })), texts.notGltf2],
    ["a manifest without an asset", encoder.encode("{}"), texts.notGltf2],
    ["a manifest that is null", encoder.encode("null"), texts.notGltf2],
    ["nodes that are no list", gltf({ nodes: {} }), texts.hierarchy],
    ["a node that is a list", gltf({ nodes: [[]] }), texts.hierarchy],
    ["children that are null", gltf({ nodes: [{ children: null }] }), texts.hierarchy],
    ["a child beyond the nodes", gltf({ nodes: [{ children: [1] }] }), texts.hierarchy],
    ["a child that is no integer", gltf({ nodes: [{ children: [0.5] }, {}] }), texts.hierarchy],
    ["a child named twice", gltf({ nodes: [{ children: [1, 1] }, {}] }), texts.hierarchy],
    ["a node with two parents", gltf({ nodes: [{ children: [2] }, { children: [2] }, {}] }), texts.hierarchy],
    [
      "a two-node cycle without a root",
      gltf({ nodes: [{ children: [1] }, { children: [0] }] }),
      texts.hierarchy,
    ],
    ["a cycle beside a root", gltf({ nodes: [{}, { children: [2] }, { children: [1] }] }), texts.hierarchy],
    ["20,001 nodes", gltf({ nodes: Array.from({ length: 20_001 }, () => ({})) }), texts.tooManyNodes],
    ["a chain of 257 nodes", gltf({ nodes: chain(257) }), texts.tooDeep],
    ["buffer views that are no list", gltf({ bufferViews: {} }), texts.bufferViews],
    ["a view of zero bytes", gltf({ bufferViews: [{ byteLength: 0 }] }), texts.bufferViews],
    ["a view of fractional length", gltf({ bufferViews: [{ byteLength: 1.5 }] }), texts.bufferViews],
    ["a view of unsafe length", gltf({ bufferViews: [{ byteLength: 2 ** 53 }] }), texts.bufferViews],
    [
      "a meshopt view whose count × stride differs",
      gltf({
        bufferViews: [
          { byteLength: 12, extensions: { EXT_meshopt_compression: { count: 4, byteStride: 4 } } },
        ],
      }),
      texts.meshopt,
    ],
    [
      "a meshopt view with a stride of 257",
      gltf({
        bufferViews: [
          { byteLength: 257, extensions: { KHR_meshopt_compression: { count: 1, byteStride: 257 } } },
        ],
      }),
      texts.meshopt,
    ],
    [
      "a meshopt view without a count",
      gltf({ bufferViews: [{ byteLength: 4, extensions: { EXT_meshopt_compression: { byteStride: 4 } } }] }),
      texts.meshopt,
    ],
    [
      "views declaring one byte over 512 MiB",
      gltf({ bufferViews: [{ byteLength: 536_870_912 }, { byteLength: 1 }] }),
      texts.bufferData,
    ],
    ["an accessor without a count", gltf({ accessors: [{ type: "VEC3" }] }), texts.accessor],
    ["an accessor of an unknown type", gltf({ accessors: [{ count: 1, type: "VEC5" }] }), texts.accessor],
    [
      "an accessor typed like an inherited name",
      gltf({ accessors: [{ count: 1, type: "constructor" }] }),
      texts.accessor,
    ],
    [
      "accessors declaring more than 512 MiB",
      gltf({
        accessors: [
          { count: 8_388_608, type: "MAT4" },
          { count: 1, type: "SCALAR" },
        ],
      }),
      texts.accessorData,
    ],
    ["a required list that is text", gltf({ extensionsRequired: "KHR_lights_punctual" }), texts.requiredList],
    ["a required list holding a number", gltf({ extensionsRequired: [1] }), texts.requiredList],
    [
      "a required extension outside the list",
      gltf({ extensionsRequired: ["KHR_lights_punctual", outsideName] }),
      `This model requires a feature that the preview cannot render: ${outsideName.slice(0, 80)}.`,
    ],
    ["a buffer on the web", gltf({ buffers: [{ uri: "https://example.com/a.bin" }] }), texts.external],
    [
      "an image with a scheme after blanks",
      gltf({ images: [{ uri: "  file:///etc/passwd" }] }),
      texts.external,
    ],
    ["a protocol-relative image", gltf({ images: [{ uri: "//host/a.png" }] }), texts.external],
    ["a buffer URI that is not text", gltf({ buffers: [{ uri: 7 }] }), texts.bufferViews],
  ])("refuses %s", (_case, bytes, text) => {
    expect(() => gltfPreflight(bytes)).toThrow(new Error(text));
  });

  it.each<[string, Uint8Array, string[]]>([
    ["a bare GLB", validGlb(), []],
    ["a chain of 256 nodes", gltf({ nodes: chain(256) }), []],
    ["20,000 nodes", gltf({ nodes: Array.from({ length: 20_000 }, () => ({})) }), []],
    [
      "views of exactly 512 MiB and a meshopt view that adds up",
      gltf({
        bufferViews: [
          { byteLength: 536_870_900 },
          { byteLength: 12, extensions: { EXT_meshopt_compression: { count: 3, byteStride: 4 } } },
        ],
      }),
      [],
    ],
    [
      "allowed required extensions",
      gltf({ extensionsRequired: ["KHR_draco_mesh_compression", "EXT_meshopt_compression"] }),
      [],
    ],
    [
      "images inline as data",
      gltf({ images: [{ uri: "data:image/png;base64,AAAA" }, { uri: "DATA:image/png;base64,AA" }] }),
      [],
    ],
    [
      "buffers, then images, each once",
      gltf({
        images: [{ uri: "tex/a.png" }, { bufferView: 0 }, { uri: "scene.bin" }, { uri: "tex/a.png" }],
        buffers: [{ uri: "scene.bin" }, { byteLength: 4 }, { uri: "more%20data.bin" }],
      }),
      ["scene.bin", "more%20data.bin", "tex/a.png"],
    ],
    ["a GLB with its references", glb(JSON.stringify({ asset, images: [{ uri: "a.png" }] })), ["a.png"]],
  ])("passes %s", (_case, bytes, uris) => {
    expect(gltfPreflight(bytes)).toEqual(uris);
  });
});
