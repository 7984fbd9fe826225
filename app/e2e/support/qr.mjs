// QR pictures on the page: their pixels read in the page, decoded here as a phone camera would.
import jsQR from "jsqr";

/** The text of the QR code shown by the `img` the locator finds; undefined when none is read. */
export async function decodeQr(locator) {
  const image = await locator.evaluate(async (img) => {
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(img, 0, 0);
    const { data, width, height } = context.getImageData(0, 0, canvas.width, canvas.height);
    return { data: [...data], width, height };
  });
  return jsQR(Uint8ClampedArray.from(image.data), image.width, image.height)?.data;
}
