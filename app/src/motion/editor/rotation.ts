// Rotations are typed as Euler angles in degrees, order XYZ as three.js defines it; the take stores
// the quaternion.
import { Euler, MathUtils, Quaternion } from "three";
import type { Quat, Vec3 } from "../document";

export function quaternionToDegrees(quaternion: readonly number[]): Vec3 {
  const [x, y, z, w] = quaternion;
  const euler = new Euler().setFromQuaternion(new Quaternion(x, y, z, w), "XYZ");
  return [MathUtils.radToDeg(euler.x), MathUtils.radToDeg(euler.y), MathUtils.radToDeg(euler.z)];
}

export function degreesToQuaternion(degrees: readonly number[]): Quat {
  const [x, y, z] = degrees.map((value) => MathUtils.degToRad(value));
  const q = new Quaternion().setFromEuler(new Euler(x, y, z, "XYZ"));
  return [q.x, q.y, q.z, q.w];
}
