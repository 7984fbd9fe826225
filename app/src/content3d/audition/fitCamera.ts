// Places the camera so a box fills the view from the current viewing direction.
import { Box3, MathUtils, Vector3, type PerspectiveCamera } from "three";

/** The orbit controls' members the fit sets. */
export interface OrbitLimits {
  target: Vector3;
  minDistance: number;
  maxDistance: number;
}

/** Fits `box` into a view of `width` × `height`; `modelRadius` bounds the far plane. Answers
 * false and changes nothing when the box has no finite centre or size. */
export function fitCameraToBox(
  camera: PerspectiveCamera,
  controls: OrbitLimits,
  box: Box3,
  width: number,
  height: number,
  modelRadius: number,
): boolean {
  const centre = box.getCenter(new Vector3());
  const size = box.getSize(new Vector3());
  if (box.isEmpty() || ![centre.x, centre.y, centre.z, size.x, size.y, size.z].every(Number.isFinite)) {
    return false;
  }
  const aspect = Math.max(1, width) / Math.max(1, height);
  const r = Math.max(size.length() / 2, 0.1);
  const a = MathUtils.degToRad(camera.fov) / 2;
  const h = Math.min(a, Math.atan(Math.tan(a) * aspect));
  const d = (r / Math.sin(h)) * 1.1;
  const direction = camera.position.clone().sub(controls.target);
  if (direction.lengthSq() === 0) direction.set(1, 0.6, 1);
  direction.normalize();
  controls.target.copy(centre);
  camera.position.copy(centre).addScaledVector(direction, d);
  controls.minDistance = r * 0.05;
  controls.maxDistance = Math.max(r * 20, d * 2);
  camera.near = Math.max(r / 1000, 0.001);
  camera.far = Math.max(modelRadius * 100, r * 100, d + 2 * r);
  camera.updateProjectionMatrix();
  return true;
}
