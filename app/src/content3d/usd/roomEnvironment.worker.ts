// Prefilters the viewer's room environment on a canvas of its own, so the seconds this takes on a
// software renderer never hold the page. It answers every level of every face as half floats.
import { DataUtils, PMREMGenerator, WebGLRenderer, type WebGLCubeRenderTarget } from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import type { RoomAnswer, RoomLevel, RoomRequest } from "./roomEnvironment";
import { messageOf } from "../../ui/errorMessage";

/**
 * Every level of every face, read back as half floats. The renderer mirrors a cube texture it did
 * not draw itself along x when sampling it, so the faces are handed over mirrored to match: +x and
 * -x trade places and each row is reversed.
 */
function readFaces(renderer: WebGLRenderer, target: WebGLCubeRenderTarget): RoomLevel[][] {
  const gl = renderer.getContext();
  const levels = target.texture.mipmaps as { width: number; height: number }[];
  return Array.from({ length: 6 }, (_, face) =>
    levels.map(({ width, height }, level) => {
      renderer.setRenderTarget(target, face < 2 ? 1 - face : face, level);
      const pixels = new Float32Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.FLOAT, pixels);
      const data = new Uint16Array(pixels.length);
      for (let row = 0; row < height; row++)
        for (let column = 0; column < width; column++) {
          const from = (row * width + column) * 4;
          const to = (row * width + width - 1 - column) * 4;
          for (let channel = 0; channel < 4; channel++)
            data[to + channel] = DataUtils.toHalfFloat(pixels[from + channel]);
        }
      return { width, height, data };
    }),
  );
}

self.onmessage = ({ data }: MessageEvent<RoomRequest>) => {
  let renderer: WebGLRenderer | undefined;
  try {
    renderer = new WebGLRenderer({ canvas: new OffscreenCanvas(1, 1) });
    const generator = new PMREMGenerator(renderer);
    const target = generator.fromScene(new RoomEnvironment(), data.blur, 0.1, 100, { size: data.size });
    const faces = readFaces(renderer, target);
    generator.dispose();
    target.dispose();
    const answer: RoomAnswer = { faces };
    self.postMessage(answer, { transfer: faces.flat().map((level) => level.data.buffer) });
  } catch (error) {
    self.postMessage({ error: messageOf(error) } satisfies RoomAnswer);
  } finally {
    renderer?.dispose();
    renderer?.forceContextLoss();
  }
};
