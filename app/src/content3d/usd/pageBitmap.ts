// WebKitGTK's WebGL refuses (INVALID_VALUE, the texture stays black) a bitmap that a worker made
// and transferred, though a canvas draws it; a copy made on the page uploads everywhere. The copy
// shares the worker's pixels there, so closing the worker's bitmap blackens the copy in WebGL: the
// source stays open for as long as its copy is in use.
export const pageBitmap = (source: ImageBitmap): Promise<ImageBitmap> =>
  createImageBitmap(source, { premultiplyAlpha: "none", colorSpaceConversion: "none" });

/** The worker's bitmaps behind the page's copies, closed together once the copies are done with. */
export function bitmapSources() {
  const open = new Set<ImageBitmap>();
  return {
    keep(source: ImageBitmap) {
      open.add(source);
    },
    close(source: ImageBitmap) {
      open.delete(source);
      source.close();
    },
    closeAll() {
      for (const source of open) source.close();
      open.clear();
    },
  };
}
