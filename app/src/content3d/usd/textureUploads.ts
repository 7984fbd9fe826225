// A scene's new pictures go to the graphics process a few at a time, in the tasks before the frame
// that draws them: left to that frame, every picture of a large scene was uploaded in one task (tens
// of milliseconds a 1024 px picture on a software renderer), and the page was held for all of them.
import type { Material, Object3D, Scene, Texture } from "three";
import { texturesIn } from "../texturesIn";

/** How long one task may spend uploading before it hands the page back. */
export const uploadBudgetMs = 12;

export interface TextureUploads {
  /** Pictures may have been added to the scene's materials. */
  changed(): void;
  /** Uploads pictures not uploaded yet, for at most the budget; answers whether it uploaded any. */
  uploadSome(): boolean;
}

/** Every texture the materials under `root` hold, and a scene's environment and background, once each. */
export function sceneTextures(root: Object3D): Set<Texture> {
  const found = new Set<Texture>();
  const take = (holder: object) => texturesIn(holder).forEach((texture) => found.add(texture));
  const { environment, background } = root as Partial<Scene>;
  take({ environment, background });
  root.traverse((object) => {
    const material = (object as { material?: Material | Material[] }).material;
    if (Array.isArray(material)) material.forEach(take);
    else if (material) take(material);
  });
  return found;
}

export function textureUploads(
  root: Object3D,
  upload: (texture: Texture) => void,
  now: () => number = () => performance.now(),
): TextureUploads {
  // The version of each texture last handed to `upload`: a texture the renderer already has costs
  // it nothing, but is not offered again until it changes.
  const offered = new WeakMap<Texture, number>();
  let dirty = false;
  let queue: Texture[] = [];
  const due = (texture: Texture) =>
    texture.version > 0 &&
    texture.image != null &&
    !texture.isRenderTargetTexture &&
    offered.get(texture) !== texture.version;
  return {
    changed() {
      dirty = true;
    },
    uploadSome() {
      if (queue.length === 0 && dirty) {
        dirty = false;
        queue = [...sceneTextures(root)].filter(due);
      }
      const start = now();
      let uploaded = false;
      while (queue.length > 0 && (!uploaded || now() - start < uploadBudgetMs)) {
        const texture = queue.shift() as Texture;
        if (!due(texture)) continue;
        offered.set(texture, texture.version);
        uploaded = true;
        try {
          upload(texture);
        } catch {
          // The frame that draws the texture uploads it.
        }
      }
      return uploaded;
    },
  };
}
