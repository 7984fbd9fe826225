// Uploads each texture of a model as the glTF loader hands it to a material, while the rest of the
// model still decodes: on a software renderer a 2048 px upload costs about a second, which the
// first frame would otherwise pay after the decode. Uploads stop at the preview's texture budget, so
// a model that the audition refuses for its textures sends no oversized picture to the GPU.
import type { Texture } from "three";
import type { GLTFLoaderPlugin, GLTFParser } from "three/examples/jsm/loaders/GLTFLoader.js";
import { TEXTURE_PIXEL_LIMIT, TEXTURE_SIDE_LIMIT, textureSize } from "./modelFacts";

/** Answers whether a texture still fits the budget, counting each picture once. */
export function textureUploadBudget(): (texture: Texture) => boolean {
  const counted = new Set<unknown>();
  let pixels = 0;
  let spent = false;
  return (texture) => {
    if (spent) return false;
    const [width, height] = textureSize(texture);
    const picture = texture.source ?? texture;
    if (width > TEXTURE_SIDE_LIMIT || height > TEXTURE_SIDE_LIMIT) spent = true;
    else if (!counted.has(picture)) {
      counted.add(picture);
      pixels += width * height;
      spent = pixels > TEXTURE_PIXEL_LIMIT;
    }
    return !spent;
  };
}

/**
 * A glTF loader plug-in that calls `upload` with every texture the model's materials take, once its
 * colour space is set, while `open()` holds and the budget allows.
 */
export function earlyTextureUpload(
  upload: (texture: Texture) => void,
  open: () => boolean,
): (parser: GLTFParser) => GLTFLoaderPlugin {
  return (parser) => {
    const fits = textureUploadBudget();
    // The colour space each texture was uploaded in: a texture that a later material takes in
    // another one is uploaded again by the first frame, as the renderer does not look at it twice.
    const uploadedAs = new WeakMap<Texture, string>();
    const assign = parser.assignTexture.bind(parser);
    parser.assignTexture = (params, mapName, mapDef, colorSpace) =>
      assign(params, mapName, mapDef, colorSpace).then((texture) => {
        if (!texture || !open()) return texture;
        const before = uploadedAs.get(texture);
        if (before === texture.colorSpace) return texture;
        if (before !== undefined) texture.needsUpdate = true;
        else if (fits(texture)) {
          uploadedAs.set(texture, texture.colorSpace);
          try {
            upload(texture);
          } catch {
            // The first frame uploads what could not be uploaded here.
          }
        }
        return texture;
      });
    return { name: "quillmoor_early_texture_upload" };
  };
}
