// The load benchmark's 20 textures of 2048 px, each a checker of its own colour, written into `dir`.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { checkerPng } from "../../app/e2e/usd/support.mjs";

export function writeSceneTextures(dir, count) {
  for (let k = 0; k < count; k++)
    writeFileSync(
      path.join(dir, `t${k}.png`),
      checkerPng(2048, 2048, 16, [40 + k * 10, 120, 200 - k * 8], [230, 230, 230]),
    );
}
