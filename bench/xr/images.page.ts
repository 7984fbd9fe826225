// The page side of the XR browser benchmark: `compareImages` on two 1280 × 720 JPEGs.
import { compareImages } from "../../app/src/preview/imageDiff";

/** A 1280 × 720 JPEG data URL: a gradient with a block that `shift` moves. */
function picture(shift: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = 1280;
  canvas.height = 720;
  const context = canvas.getContext("2d")!;
  const gradient = context.createLinearGradient(0, 0, 1280, 720);
  gradient.addColorStop(0, "#1e3a8a");
  gradient.addColorStop(1, "#f59e0b");
  context.fillStyle = gradient;
  context.fillRect(0, 0, 1280, 720);
  context.fillStyle = "#e11d48";
  context.fillRect(400 + shift, 200, 300, 300);
  return canvas.toDataURL("image/jpeg", 0.9);
}

async function compare(rounds: number): Promise<number[]> {
  const golden = picture(0);
  const now = picture(40);
  await compareImages(golden, now);
  const times: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    await compareImages(golden, now);
    times.push(performance.now() - start);
  }
  return times;
}

Object.assign(window, { xrBench: { compare } });
