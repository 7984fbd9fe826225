// Where the stand-in preview's own camera (looking along −z, unturned) shows a point of the scene on a
// picture of that size, and how many pixels a metre is there.
import { VIEW_CAMERA } from "../../../standins/preview/motion-view.js";

export function previewPoint({ width, height }, [x, y, z]) {
  const [cameraX, cameraY, cameraZ] = VIEW_CAMERA.position;
  const focal = height / 2 / Math.tan((VIEW_CAMERA.fov * Math.PI) / 360);
  const depth = cameraZ - z;
  return {
    x: width / 2 + (focal * (x - cameraX)) / depth,
    y: height / 2 - (focal * (y - cameraY)) / depth,
    metre: focal / depth,
  };
}
