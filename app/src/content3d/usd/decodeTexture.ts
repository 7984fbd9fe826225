// Texture bytes to a bitmap of at most `size` pixels a side, refusing images too large to decode.
import { sniffImage } from "./sniffImage";
import { taskQueue } from "./taskQueue";
import { usdLoadDefaults } from "./types";

const { maxImageSize, maxImagePixels } = usdLoadDefaults;
const largeImagePixels = 16_777_216;
// Large images are decoded one at a time across the worker, so they never pile up in memory.
const largeDecodes = taskQueue(1);

/** Width and height scaled so that the longer side is at most `size`. */
export function scaledSize(width: number, height: number, size: number) {
  const longer = Math.max(width, height);
  if (longer <= size) return { width, height };
  const factor = size / longer;
  return {
    width: Math.max(1, Math.round(width * factor)),
    height: Math.max(1, Math.round(height * factor)),
  };
}

/** The image's header, or the error text that refuses it. */
export function checkImage(bytes: Uint8Array) {
  const header = sniffImage(bytes);
  if (!header) throw new Error("unsupported image format: only PNG, JPEG and WebP are read");
  const { width, height } = header;
  if (width > maxImageSize || height > maxImageSize)
    throw new Error(`image too large: ${width}x${height} (at most ${maxImageSize} px a side)`);
  if (width * height > maxImagePixels) {
    const side = Math.sqrt(maxImagePixels);
    throw new Error(`image too large: ${width}x${height} (at most ${side}x${side} px in area)`);
  }
  return header;
}

export async function decodeTexture(
  bytes: Uint8Array,
  size: number,
): Promise<{ bitmap: ImageBitmap; color: boolean }> {
  const header = checkImage(bytes);
  const target = scaledSize(header.width, header.height, size);
  const options: ImageBitmapOptions = {
    imageOrientation: "flipY",
    premultiplyAlpha: "none",
    colorSpaceConversion: "none",
  };
  if (target.width !== header.width || target.height !== header.height)
    Object.assign(options, {
      resizeWidth: target.width,
      resizeHeight: target.height,
      resizeQuality: "high",
    });
  const decode = () => createImageBitmap(new Blob([bytes as BlobPart]), options);
  const bitmap =
    header.width * header.height > largeImagePixels ? await largeDecodes.run(decode) : await decode();
  return { bitmap, color: header.color };
}
