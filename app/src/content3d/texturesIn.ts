// The textures among an object's own values: a material's maps whatever its kind, or a scene's
// environment and background.
import type { Texture } from "three";

export function texturesIn(holder: object): Texture[] {
  return Object.values(holder).filter(
    (value): value is Texture =>
      typeof value === "object" && value !== null && (value as Texture).isTexture === true,
  );
}
