// One preview PNG made into a film frame. An opaque PNG of the film's size goes to the encoder
// straight from its decoded bitmap; any other is drawn over black, scaled to the film's size.

const pngSignature = [137, 80, 78, 71, 13, 10, 26, 10];
/** Enough of a PNG to reach its first data chunk past any colour profile. */
export const pngHeadBytes = 65536;

function chunkType(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

/**
 * Whether a PNG's header says that every pixel is opaque: a colour type without alpha and no
 * transparency chunk before the image data. Anything unreadable within `head` counts as not opaque.
 */
export function pngIsOpaque(head: Uint8Array): boolean {
  if (head.length < 33 || pngSignature.some((byte, i) => head[i] !== byte)) return false;
  if (chunkType(head, 12) !== "IHDR") return false;
  const colourType = head[25];
  if (colourType !== 0 && colourType !== 2 && colourType !== 3) return false;
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  for (let at = 8; at + 8 <= head.length; at += 12 + view.getUint32(at)) {
    const type = chunkType(head, at + 4);
    if (type === "tRNS") return false;
    if (type === "IDAT") return true;
  }
  return false;
}

/** A frame's picture: the decoded bitmap itself, or the black canvas it was drawn over. */
export type FramePicture = ImageBitmap | HTMLCanvasElement;

/**
 * Decodes `png` and hands its picture of `width` × `height` to `toSample`, releasing the bitmap after.
 * `surface` gives the opaque canvas of the film's size, asked only for a frame that needs it.
 */
export async function withFramePicture<T>(
  png: Blob,
  width: number,
  height: number,
  surface: () => CanvasRenderingContext2D,
  toSample: (picture: FramePicture) => T,
): Promise<T> {
  const [head, bitmap] = await Promise.all([
    png
      .slice(0, pngHeadBytes)
      .arrayBuffer()
      .then((bytes) => new Uint8Array(bytes)),
    createImageBitmap(png),
  ]);
  try {
    if (pngIsOpaque(head) && bitmap.width === width && bitmap.height === height) return toSample(bitmap);
    const context = surface();
    context.fillStyle = "#000";
    context.fillRect(0, 0, width, height);
    context.drawImage(bitmap, 0, 0, width, height);
    return toSample(context.canvas);
  } finally {
    bitmap.close();
  }
}
