// Turns the worker's records into three.js objects as they arrive: materials at the metadata,
// meshes per geometry, textures applied in place.
import {
  BufferAttribute,
  BufferGeometry,
  ClampToEdgeWrapping,
  Color,
  Group,
  InstancedMesh,
  LinearSRGBColorSpace,
  Matrix4,
  Mesh,
  MeshStandardMaterial,
  MirroredRepeatWrapping,
  NoColorSpace,
  RepeatWrapping,
  ShaderChunk,
  SRGBColorSpace,
  Texture,
  type Wrapping,
} from "three";
import { finiteBox } from "./finiteBox";
import { patchedChunk, usdMaterialInputs, type InputPatch } from "./materialInputs";
import {
  usdMapInputs,
  type UsdGeometryArrays,
  type UsdGeometryRead,
  type UsdInstance,
  type UsdLoadStats,
  type UsdMapInput,
  type UsdMaterial,
  type UsdSceneMeta,
  type UsdTextureMap,
  type UsdTexturesMode,
  type UsdWarning,
} from "./types";

export interface UsdSceneInfo {
  upAxis: "Y" | "Z";
  metersPerUnit: number;
  meshes: number;
  geometries: number;
  triangles: number;
  materials: number;
  materialKinds: Record<string, number>;
  warnings: UsdWarning[];
  stats?: Omit<UsdLoadStats, "warnings">;
}

export interface UsdSceneBuilder {
  root: Group;
  info: UsdSceneInfo;
  addGeometry(index: number, read: UsdGeometryRead | null, arrays: UsdGeometryArrays | null): void;
  applyTexture(path: string, bitmap: ImageBitmap, color: boolean): void;
  textureFailed(path: string): void;
  dispose(): void;
}

/** A material or one of its variants, with what the texture steps need. */
interface MaterialEntry {
  material: MeshStandardMaterial;
  source: UsdMaterial;
  /** UV set name to the geometry's UV channel. */
  uvChannels: Record<string, number>;
  patches: Partial<Record<UsdMapInput, InputPatch>>;
}

const maxUvChannels = 4;

const num = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

const linearColor = (values: unknown, fallback = 0) => {
  const list = Array.isArray(values) ? values : [];
  return new Color().setRGB(
    num(list[0], fallback),
    num(list[1], fallback),
    num(list[2], fallback),
    LinearSRGBColorSpace,
  );
};

const wrapping = (token: string | undefined): Wrapping =>
  token === "mirror"
    ? MirroredRepeatWrapping
    : token === "clamp" || token === "black"
      ? ClampToEdgeWrapping
      : RepeatWrapping;

function installPatches(entry: MaterialEntry) {
  const { material, patches } = entry;
  // In input order whatever order the textures came in: the same patches make the same program.
  material.customProgramCacheKey = () =>
    JSON.stringify(Object.fromEntries(usdMapInputs.filter((i) => patches[i]).map((i) => [i, patches[i]])));
  material.onBeforeCompile = (shader) => {
    for (const input of usdMapInputs) {
      const patch = patches[input];
      if (!patch) continue;
      const chunk = usdMaterialInputs[input].chunk;
      shader.fragmentShader = shader.fragmentShader.replace(
        `#include <${chunk}>`,
        patchedChunk(ShaderChunk[chunk as keyof typeof ShaderChunk], input, patch),
      );
    }
  };
}

function baseMaterial(source: UsdMaterial): MeshStandardMaterial {
  const material = new MeshStandardMaterial({ name: source.path });
  const maps = source.maps ?? {};
  material.color.copy(
    maps.diffuseColor
      ? new Color().setRGB(0.18, 0.18, 0.18, LinearSRGBColorSpace)
      : linearColor(source.color),
  );
  material.emissive.copy(linearColor(source.emissive));
  material.roughness = num(source.roughness, 0.5);
  material.metalness = num(source.metallic, 0);
  material.opacity = num(source.opacity, 1);
  const translucent = Boolean(maps.opacity) || material.opacity < 1;
  const threshold = num(source.opacityThreshold, 0);
  if (translucent && threshold > 0) material.alphaTest = threshold;
  else if (translucent) {
    material.transparent = true;
    material.depthWrite = false;
  }
  material.userData = {
    maps,
    colorPrimvar: source.colorPrimvar,
    color: source.color,
  };
  return material;
}

/** Map value used in place of a texture that is not shown. */
function applyFallback(entry: MaterialEntry, input: UsdMapInput, map: UsdTextureMap) {
  const value = map.value;
  if (!Array.isArray(value)) return;
  const { material } = entry;
  if (input === "diffuseColor") material.color.copy(linearColor(value));
  else if (input === "emissiveColor") material.emissive.copy(linearColor(value));
  else if (input === "roughness") material.roughness = num(value[0], material.roughness);
  else if (input === "metallic") material.metalness = num(value[0], material.metalness);
  else if (input === "opacity") material.opacity = num(value[0], material.opacity);
  else return;
  material.needsUpdate = true;
}

function textureMatrix(texture: Texture, map: UsdTextureMap) {
  const [sx, sy] = [num(map.uvScale?.[0], 1), num(map.uvScale?.[1], 1)];
  const [tx, ty] = [num(map.uvTranslation?.[0], 0), num(map.uvTranslation?.[1], 0)];
  const r = (num(map.uvRotation, 0) * Math.PI) / 180;
  if (sx === 1 && sy === 1 && tx === 0 && ty === 0 && r === 0) return;
  texture.matrixAutoUpdate = false;
  const cos = Math.cos(r);
  const sin = Math.sin(r);
  texture.matrix.set(cos * sx, -sin * sy, tx, sin * sx, cos * sy, ty, 0, 0, 1);
}

const resetScalar: Record<UsdMapInput, (entry: MaterialEntry) => void> = {
  diffuseColor: (e) => e.material.color.copy(linearColor(e.source.color)),
  roughness: (e) => (e.material.roughness = 1),
  metallic: (e) => (e.material.metalness = 1),
  emissiveColor: (e) => e.material.emissive.setRGB(1, 1, 1),
  opacity: (e) => (e.material.opacity = 1),
  occlusion: () => {},
  normal: () => {},
};

export function buildUsdScene(meta: UsdSceneMeta, textures: UsdTexturesMode = "preview"): UsdSceneBuilder {
  const root = new Group();
  root.name = "usd";
  if (meta.upAxis === "Z") root.rotation.x = -Math.PI / 2;
  const metersPerUnit = num(meta.metersPerUnit, 0) || 1;
  root.scale.setScalar(metersPerUnit);
  root.updateMatrixWorld();

  const materialKinds: Record<string, number> = Object.create(null);
  for (const m of meta.materials) materialKinds[m.kind] = (materialKinds[m.kind] ?? 0) + 1;
  const info: UsdSceneInfo = {
    upAxis: meta.upAxis === "Z" ? "Z" : "Y",
    metersPerUnit,
    meshes: 0,
    geometries: 0,
    triangles: 0,
    materials: meta.materials.length,
    materialKinds,
    warnings: [...(meta.warnings ?? [])],
  };

  const baseTextures = new Map<string, Texture>();
  const entries: MaterialEntry[] = [];
  const geometries: BufferGeometry[] = [];
  const instancedMeshes: InstancedMesh[] = [];

  const textureInto = (
    entry: MaterialEntry,
    input: UsdMapInput,
    map: UsdTextureMap,
    base: Texture,
    color: boolean,
  ) => {
    const texture = base.clone();
    texture.colorSpace =
      map.colorSpace === "raw"
        ? NoColorSpace
        : map.colorSpace === "sRGB" || color
          ? SRGBColorSpace
          : NoColorSpace;
    texture.channel = (map.uvSet !== undefined && entry.uvChannels[map.uvSet]) || 0;
    texture.wrapS = wrapping(map.wrapS);
    texture.wrapT = wrapping(map.wrapT);
    textureMatrix(texture, map);
    texture.needsUpdate = true;
    const slot = usdMaterialInputs[input].slot;
    entry.material[slot]?.dispose();
    entry.material[slot] = texture;
    entry.patches[input] = { channel: map.channel, scale: map.scale, bias: map.bias };
    resetScalar[input](entry);
    entry.material.needsUpdate = true;
  };

  const colorFlags = new Map<string, boolean>();
  const applyKnownTextures = (entry: MaterialEntry) => {
    for (const input of usdMapInputs) {
      const map = entry.source.maps?.[input];
      const base = map && baseTextures.get(map.path);
      if (map && base) textureInto(entry, input, map, base, colorFlags.get(map.path) ?? false);
    }
  };

  const bases: MaterialEntry[] = meta.materials.map((source) => {
    const entry: MaterialEntry = {
      material: baseMaterial(source),
      source,
      uvChannels: Object.create(null),
      patches: {},
    };
    installPatches(entry);
    if (textures === "none")
      for (const input of usdMapInputs) {
        const map = source.maps?.[input];
        if (map) applyFallback(entry, input, map);
      }
    entries.push(entry);
    return entry;
  });

  const variants = new Map<string, MaterialEntry>();
  const variantOf = (index: number, instance: UsdInstance, read: UsdGeometryRead) => {
    const base = bases[index] ?? bases[0];
    if (!base) throw new Error(`no material ${index}`);
    const source = base.source;
    const doubleSided = instance.doubleSided === true;
    const vertexColors = read.hasColors && typeof source.colorPrimvar === "string";
    const uvChannels: Record<string, number> = {};
    for (const input of usdMapInputs) {
      const uvSet = source.maps?.[input]?.uvSet;
      const channel = uvSet === undefined ? -1 : read.uvSets.indexOf(uvSet);
      // three.js draws with four UV channels: a set past them reads the first.
      if (uvSet !== undefined && channel > 0 && channel < maxUvChannels) uvChannels[uvSet] = channel;
    }
    const choice = JSON.stringify(uvChannels);
    if (!doubleSided && !vertexColors && choice === "{}") return base;
    const key = [index, doubleSided, vertexColors, choice].join("|");
    let variant = variants.get(key);
    if (!variant) {
      const material = base.material.clone();
      material.userData = base.material.userData;
      // The clone's maps are the base's; it gets textures of its own, on its own UV channels.
      for (const input of usdMapInputs) material[usdMaterialInputs[input].slot] = null;
      if (doubleSided) material.side = 2;
      if (vertexColors) {
        material.vertexColors = true;
        material.color.setRGB(1, 1, 1);
      }
      variant = {
        material,
        source,
        uvChannels: Object.assign(Object.create(null), uvChannels),
        patches: {},
      };
      installPatches(variant);
      applyKnownTextures(variant);
      variants.set(key, variant);
      entries.push(variant);
    }
    return variant;
  };

  const instancesByGeometry = new Map<number, UsdInstance[]>();
  for (const instance of meta.instances) {
    const list = instancesByGeometry.get(instance.geometry) ?? [];
    list.push(instance);
    instancesByGeometry.set(instance.geometry, list);
  }

  const makeGeometry = (read: UsdGeometryRead, arrays: UsdGeometryArrays) => {
    const geometry = new BufferGeometry();
    // The arrays stay on the CPU as well: a click on the scene casts a ray against them, and a hit
    // reads the positions, normals and texture coordinates it lands on.
    const attribute = (array: Float32Array, size: number) => new BufferAttribute(array, size);
    geometry.setAttribute("position", attribute(arrays.positions, 3));
    if (arrays.normals.length > 0) geometry.setAttribute("normal", attribute(arrays.normals, 3));
    arrays.uvs.forEach((uvs, set) => geometry.setAttribute(set === 0 ? "uv" : `uv${set}`, attribute(uvs, 2)));
    if (arrays.colors) geometry.setAttribute("color", attribute(arrays.colors, 3));
    geometry.setIndex(new BufferAttribute(arrays.indices, 1));
    const box = finiteBox(read.bounds);
    if (box) geometry.boundingBox = box;
    else geometry.computeBoundingBox();
    geometry.computeBoundingSphere();
    if (read.groups.length > 1)
      read.groups.forEach(([start, count], i) => geometry.addGroup(start, count, i));
    return geometry;
  };

  const addGeometry: UsdSceneBuilder["addGeometry"] = (index, read, arrays) => {
    if (!read || !arrays) return;
    const instances = (instancesByGeometry.get(index) ?? []).filter(
      (i) => Array.isArray(i.matrix) && i.matrix.length === 16 && i.matrix.every(Number.isFinite),
    );
    if (instances.length === 0) return;
    const geometry = makeGeometry(read, arrays);
    geometries.push(geometry);
    info.geometries++;
    const triangles = read.groups.reduce((sum, g) => sum + g[1], 0) / 3;
    const groups = read.groups.length > 0 ? read.groups : [[0, arrays.indices.length] as const];
    const shared = new Map<string, { materials: MeshStandardMaterial[]; instances: UsdInstance[] }>();
    for (const instance of instances) {
      const materials = groups.map((group) => {
        const name = group[2];
        const subsets = instance.subsets ?? {};
        const index = name !== undefined && Object.hasOwn(subsets, name) ? subsets[name] : instance.material;
        return variantOf(index, instance, read).material;
      });
      const key = materials.map((m) => m.uuid).join(",");
      const entry = shared.get(key) ?? { materials, instances: [] };
      entry.instances.push(instance);
      shared.set(key, entry);
    }
    for (const { materials, instances: placed } of shared.values()) {
      const material = materials.length === 1 ? materials[0] : materials;
      if (placed.length > 4) {
        const mesh = new InstancedMesh(geometry, material, placed.length);
        mesh.name = placed[0].path;
        const matrix = new Matrix4();
        placed.forEach((instance, i) => mesh.setMatrixAt(i, matrix.fromArray(instance.matrix)));
        mesh.instanceMatrix.needsUpdate = true;
        mesh.computeBoundingBox();
        mesh.computeBoundingSphere();
        instancedMeshes.push(mesh);
        root.add(mesh);
      } else
        for (const instance of placed) {
          const mesh = new Mesh(geometry, material);
          mesh.name = instance.path;
          mesh.matrixAutoUpdate = false;
          mesh.matrix.fromArray(instance.matrix);
          mesh.matrixWorldNeedsUpdate = true;
          root.add(mesh);
        }
      info.meshes += placed.length;
      info.triangles += placed.length * triangles;
    }
  };

  const applyTexture: UsdSceneBuilder["applyTexture"] = (path, bitmap, color) => {
    const base = new Texture(bitmap);
    base.flipY = false;
    base.anisotropy = 4;
    base.needsUpdate = true;
    baseTextures.get(path)?.dispose();
    baseTextures.set(path, base);
    colorFlags.set(path, color);
    for (const entry of entries)
      for (const input of usdMapInputs) {
        const map = entry.source.maps?.[input];
        if (map?.path === path) textureInto(entry, input, map, base, color);
      }
  };

  const textureFailed: UsdSceneBuilder["textureFailed"] = (path) => {
    for (const entry of entries)
      for (const input of usdMapInputs) {
        const map = entry.source.maps?.[input];
        if (map?.path === path) applyFallback(entry, input, map);
      }
  };

  const dispose = () => {
    for (const geometry of geometries) geometry.dispose();
    for (const mesh of instancedMeshes) mesh.dispose();
    for (const { material } of entries) {
      for (const input of usdMapInputs) material[usdMaterialInputs[input].slot]?.dispose();
      material.dispose();
    }
    for (const texture of baseTextures.values()) {
      (texture.image as ImageBitmap | undefined)?.close?.();
      texture.dispose();
    }
    baseTextures.clear();
    root.clear();
  };

  return { root, info, addGeometry, applyTexture, textureFailed, dispose };
}
