import { DataTexture, NoColorSpace, SRGBColorSpace, type Texture } from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { describe, expect, it } from "vitest";
import { earlyTextureUpload, textureUploadBudget } from "../../../src/content3d/audition/earlyTextureUpload";

const picture = (width: number, height: number) => new DataTexture(null, width, height);

describe("textureUploadBudget", () => {
  const shared = picture(6000, 6000);
  const cases: { name: string; textures: Texture[]; fits: boolean[] }[] = [
    { name: "a side of 8192 fits", textures: [picture(8192, 16)], fits: [true] },
    { name: "a side of 8193 does not", textures: [picture(8193, 16)], fits: [false] },
    { name: "nor a height of 8193", textures: [picture(16, 8193)], fits: [false] },
    {
      name: "nothing fits after an oversized texture",
      textures: [picture(8193, 16), picture(16, 16)],
      fits: [false, false],
    },
    {
      name: "64,000,000 pixels fit, one more does not",
      textures: [
        picture(4000, 4000),
        picture(4000, 4000),
        picture(4000, 4000),
        picture(4000, 4000),
        picture(1, 1),
      ],
      fits: [true, true, true, true, false],
    },
    {
      name: "a picture shared by two textures counts once",
      textures: [shared, shared.clone()],
      fits: [true, true],
    },
    {
      name: "two pictures of that size are over",
      textures: [picture(6000, 6000), picture(6000, 6000)],
      fits: [true, false],
    },
  ];
  it.each(cases)("$name", ({ textures, fits }) => {
    const fit = textureUploadBudget();
    expect(textures.map(fit)).toEqual(fits);
  });
});

/** A model of one triangle whose material has a colour texture and a normal texture. */
const model = {
  asset: { version: "2.0" },
  accessors: [{ componentType: 5126, count: 3, type: "VEC3", min: [0, 0, 0], max: [0, 0, 0] }],
  images: [{ uri: "colour.png" }, { uri: "normal.png" }],
  textures: [{ source: 0 }, { source: 1 }],
  materials: [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 } }, normalTexture: { index: 1 } }],
  meshes: [{ primitives: [{ attributes: { POSITION: 0 }, material: 0 }] }],
  nodes: [{ mesh: 0 }],
  scenes: [{ nodes: [0] }],
  scene: 0,
};

/** Two triangles whose materials take the same picture, first as normals, then as colours. */
const sharedModel = {
  ...model,
  images: [{ uri: "both.png" }],
  textures: [{ source: 0 }],
  materials: [{ normalTexture: { index: 0 } }, { pbrMetallicRoughness: { baseColorTexture: { index: 0 } } }],
  meshes: [
    { primitives: [{ attributes: { POSITION: 0 }, material: 0 }] },
    { primitives: [{ attributes: { POSITION: 0 }, material: 1 }] },
  ],
  nodes: [{ mesh: 0 }, { mesh: 1 }],
  scenes: [{ nodes: [0, 1] }],
};

/** Decodes the model with pictures of `size` made on the spot, recording what would be uploaded. */
async function decode(
  size: number,
  open = () => true,
  upload?: (texture: Texture) => void,
  json: object = model,
) {
  const uploaded: { name: string; colorSpace: string }[] = [];
  const loader = new GLTFLoader()
    .register(() => ({
      name: "test_pictures",
      loadTexture: (index: number) => {
        const texture = picture(size, size);
        texture.name = `texture ${index}`;
        texture.needsUpdate = true;
        return Promise.resolve(texture);
      },
    }))
    .register(
      earlyTextureUpload(
        upload ?? ((texture) => uploaded.push({ name: texture.name, colorSpace: texture.colorSpace })),
        open,
      ),
    );
  const gltf = await loader.parseAsync(JSON.stringify(json), "");
  return { gltf, uploaded };
}

describe("earlyTextureUpload", () => {
  it("uploads each texture once its material has set its colour space", async () => {
    const { uploaded } = await decode(64);
    expect(uploaded).toEqual([
      { name: "texture 0", colorSpace: SRGBColorSpace },
      { name: "texture 1", colorSpace: NoColorSpace },
    ]);
  });

  it.each([
    { name: "closed", size: 64, open: () => false },
    { name: "over the texture budget", size: 8193, open: () => true },
  ])("uploads nothing once the audition is $name", async ({ size, open }) => {
    const { gltf, uploaded } = await decode(size, open);
    expect(uploaded).toEqual([]);
    expect(gltf.scene.children).toHaveLength(1);
  });

  it.each([
    { name: "normals, then colours", materials: sharedModel.materials },
    { name: "colours, then normals", materials: [...sharedModel.materials].reverse() },
  ])("keeps a texture that two materials take as $name in its final colour space", async ({ materials }) => {
    const seen = new Map<Texture, { colorSpace: string; version: number }>();
    const upload = (t: Texture) => seen.set(t, { colorSpace: t.colorSpace, version: t.version });
    const { gltf } = await decode(64, undefined, upload, { ...sharedModel, materials });
    const [map] = gltf.scene.children.flatMap((child) => {
      const { map, normalMap } = (child as unknown as { material: Record<string, Texture | null> }).material;
      return [map, normalMap].filter((t) => t !== null);
    });
    // Either uploaded as it is now, or due to be uploaded again by the first frame.
    const current = () => {
      const uploaded = seen.get(map)!;
      return uploaded.colorSpace === map.colorSpace || map.version > uploaded.version;
    };
    expect(map.colorSpace).toBe(SRGBColorSpace);
    expect(current()).toBe(true);
    // A third material taking it without colours changes it once more.
    await gltf.parser.assignTexture({}, "aoMap", { index: 0 }, NoColorSpace);
    expect(map.colorSpace).toBe(NoColorSpace);
    expect(current()).toBe(true);
  });

  it("keeps decoding when an upload fails", async () => {
    const { gltf } = await decode(64, undefined, () => {
      throw new Error("context lost");
    });
    const mesh = gltf.scene.children[0] as unknown as {
      material: { map: Texture | null; normalMap: Texture | null };
    };
    expect(mesh.material.map?.name).toBe("texture 0");
    expect(mesh.material.normalMap?.name).toBe("texture 1");
  });
});
