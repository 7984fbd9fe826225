// Image sizes from their headers, before anything is decoded.

export interface ImageHeader {
  width: number;
  height: number;
  /** Colour data to be read as sRGB when the map's colour space is "auto". */
  color: boolean;
}

const ascii = (bytes: Uint8Array, at: number, length: number) =>
  String.fromCharCode(...bytes.subarray(at, at + length));

function sniffPng(view: DataView, bytes: Uint8Array): ImageHeader {
  const depth = bytes[24];
  const type = bytes[25];
  return {
    width: view.getUint32(16),
    height: view.getUint32(20),
    color: type === 3 || (depth === 8 && (type === 2 || type === 6)),
  };
}

function sniffJpeg(view: DataView, bytes: Uint8Array): ImageHeader | undefined {
  let at = 2;
  while (at + 10 <= bytes.length) {
    if (bytes[at] !== 0xff) return undefined;
    const marker = bytes[at + 1];
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame)
      return {
        height: view.getUint16(at + 5),
        width: view.getUint16(at + 7),
        color: bytes[at + 4] === 8 && bytes[at + 9] >= 3,
      };
    at += 2 + view.getUint16(at + 2);
  }
  return undefined;
}

function sniffWebp(view: DataView, bytes: Uint8Array): ImageHeader | undefined {
  const chunk = ascii(bytes, 12, 4);
  if (chunk === "VP8 ")
    return {
      width: view.getUint16(26, true) & 0x3fff,
      height: view.getUint16(28, true) & 0x3fff,
      color: true,
    };
  if (chunk === "VP8L") {
    const bits = view.getUint32(21, true);
    return {
      width: (bits & 0x3fff) + 1,
      height: ((bits >>> 14) & 0x3fff) + 1,
      color: true,
    };
  }
  if (chunk === "VP8X") {
    const u24 = (at: number) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
    return { width: u24(24) + 1, height: u24(27) + 1, color: true };
  }
  return undefined;
}

export function sniffImage(bytes: Uint8Array): ImageHeader | undefined {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length > 25 && bytes[0] === 137 && ascii(bytes, 1, 3) === "PNG") return sniffPng(view, bytes);
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xd8) return sniffJpeg(view, bytes);
  if (bytes.length >= 30 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 4) === "WEBP")
    return sniffWebp(view, bytes);
  return undefined;
}
