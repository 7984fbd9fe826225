// The project picture is a PNG: fresh and stored captures are JPEGs, redrawn at their own size.
import { blobDataUrl, decodeImage, drawnCanvas } from "../images";

export const unreadablePictureMessage = "The picture could not be read.";

export async function toPng(dataUrl: string): Promise<string> {
  try {
    const image = await decodeImage(dataUrl);
    const drawn = drawnCanvas(image, image.naturalWidth, image.naturalHeight);
    if (drawn === null) throw new Error(unreadablePictureMessage);
    const png = drawn.canvas.toDataURL("image/png");
    if (!png.startsWith("data:image/png")) throw new Error(unreadablePictureMessage);
    return png;
  } catch {
    throw new Error(unreadablePictureMessage);
  }
}

/** A stored capture, held as an object URL, as a PNG data URL. */
export async function storedToPng(objectUrl: string): Promise<string> {
  let dataUrl: string;
  try {
    dataUrl = await blobDataUrl(await (await fetch(objectUrl)).blob());
  } catch {
    throw new Error(unreadablePictureMessage);
  }
  return toPng(dataUrl);
}
