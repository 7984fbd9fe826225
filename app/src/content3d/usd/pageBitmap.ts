// WebKitGTK's WebGL refuses (INVALID_VALUE, the texture stays black) a bitmap that a worker made
// and transferred, though a canvas draws it; a copy made on the page uploads everywhere.
export async function pageBitmap(bitmap: ImageBitmap): Promise<ImageBitmap> {
  try {
    return await createImageBitmap(bitmap, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  } finally {
    bitmap.close();
  }
}
