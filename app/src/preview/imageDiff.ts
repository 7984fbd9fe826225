// Comparing a replay's screenshot with a fixture's golden image: both drawn at 96 × 96 (the aspect
// ratio is not kept) and compared pixel by pixel on colour alone.
import { decodeImage, drawnCanvas } from "./images";

export const badScreenshotMessage = "bad screenshot";

const side = 96;
/** The largest sum of channel differences that still counts as the same pixel. */
const sameColourSlack = 48;

/** The share of differing pixels over the shorter of two RGBA byte runs; 1 when either is empty. */
export function differingPixelRatio(golden: ArrayLike<number>, now: ArrayLike<number>): number {
  const pixels = Math.floor(Math.min(golden.length, now.length) / 4);
  if (pixels === 0) return 1;
  let differing = 0;
  for (let at = 0; at < pixels * 4; at += 4) {
    const distance =
      Math.abs(golden[at] - now[at]) +
      Math.abs(golden[at + 1] - now[at + 1]) +
      Math.abs(golden[at + 2] - now[at + 2]);
    if (distance > sameColourSlack) differing += 1;
  }
  return differing / pixels;
}

async function smallPixels(url: string): Promise<Uint8ClampedArray> {
  let image: HTMLImageElement;
  try {
    image = await decodeImage(url);
  } catch {
    throw new Error(badScreenshotMessage);
  }
  // A canvas that cannot draw, or whose pixels cannot be read back, compares nothing.
  try {
    const drawn = drawnCanvas(image, side, side);
    if (drawn === null) throw new Error(badScreenshotMessage);
    return drawn.context.getImageData(0, 0, side, side).data;
  } catch {
    throw new Error(badScreenshotMessage);
  }
}

export interface ImageComparison {
  ratio: number;
  pass: boolean;
}

export async function compareImages(
  goldenUrl: string,
  nowUrl: string,
  maxRatio = 0.02,
): Promise<ImageComparison> {
  const [golden, now] = await Promise.all([smallPixels(goldenUrl), smallPixels(nowUrl)]);
  const ratio = differingPixelRatio(golden, now);
  return { ratio, pass: ratio <= maxRatio };
}
