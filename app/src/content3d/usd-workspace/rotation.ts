// Rotations as the placement editor shows them: X, Y, Z degrees applied in XYZ order, stored as
// quaternions (x, y, z, w).
export type Quaternion = [number, number, number, number];
export type Degrees = [number, number, number];

const toDegrees = 180 / Math.PI;
const clamp = (value: number) => Math.min(1, Math.max(-1, value));

export function degreesFromQuaternion([x, y, z, w]: Quaternion): Degrees {
  const m13 = 2 * (x * z + w * y);
  const Y = Math.asin(clamp(m13));
  // Near ±90° about Y, X and Z turn about the same axis: Z is taken as 0.
  if (Math.abs(m13) < 0.9999999) {
    const X = Math.atan2(-2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    const Z = Math.atan2(-2 * (x * y - w * z), 1 - 2 * (y * y + z * z));
    return [X * toDegrees, Y * toDegrees, Z * toDegrees];
  }
  const X = Math.atan2(2 * (y * z + w * x), 1 - 2 * (x * x + z * z));
  return [X * toDegrees, Y * toDegrees, 0];
}

export function quaternionFromDegrees([X, Y, Z]: Degrees): Quaternion {
  const half = Math.PI / 360;
  const [sX, cX] = [Math.sin(X * half), Math.cos(X * half)];
  const [sY, cY] = [Math.sin(Y * half), Math.cos(Y * half)];
  const [sZ, cZ] = [Math.sin(Z * half), Math.cos(Z * half)];
  return [
    sX * cY * cZ + cX * sY * sZ,
    cX * sY * cZ - sX * cY * sZ,
    cX * cY * sZ + sX * sY * cZ,
    cX * cY * cZ - sX * sY * sZ,
  ];
}
