// Frees what a decoded scene holds on the GPU and in memory: geometries, materials, skeletons and
// textures, closing image bitmaps that would otherwise stay alive until collected.
import type { Material, Mesh, Object3D, SkinnedMesh, Texture } from "three";
import { texturesIn } from "../texturesIn";

export function disposeScene(root: Object3D): void {
  const textures = new Set<Texture>();
  const materials = new Set<Material>();
  root.traverse((object) => {
    const mesh = object as Mesh;
    mesh.geometry?.dispose();
    const list = Array.isArray(mesh.material) ? mesh.material : mesh.material ? [mesh.material] : [];
    for (const material of list) materials.add(material);
    (object as SkinnedMesh).skeleton?.dispose();
  });
  for (const material of materials) {
    for (const texture of texturesIn(material)) textures.add(texture);
    material.dispose();
  }
  for (const texture of textures) {
    const image = texture.image as { close?: () => void } | null;
    texture.dispose();
    if (typeof ImageBitmap !== "undefined" && image instanceof ImageBitmap) image.close();
  }
}
