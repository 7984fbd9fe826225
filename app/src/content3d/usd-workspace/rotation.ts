// Rotations as the placement editor shows them: X, Y, Z degrees applied in XYZ order, stored as
// quaternions (x, y, z, w).
export type Quaternion = [number, number, number, number];
export type Degrees = [number, number, number];

const toDegrees = 180 / Math.PI;
const clamp = (value: number) => Math.min(1, Math.max(-1, value));

export function degreesFromQuaternion(stored: Quaternion): Degrees {
  // Stored orientations are often single precision and slightly off unit length, and asin near
  // the pole magnifies that: a saved 90° turn came back as 89.985°. Normalising first and taking Y
  // from atan2 of the matrix's own sine and cosine keeps it exact.
  const length = Math.hypot(...stored);
  if (!(length > 0) || !Number.isFinite(length)) return [0, 0, 0];
  const [x, y, z, w] = stored.map((value) => value / length);
  const m13 = clamp(2 * (x * z + w * y));
  const sinZcosY = -2 * (x * y - w * z);
  const cosZcosY = 1 - 2 * (y * y + z * z);
  const Y = Math.atan2(m13, Math.hypot(sinZcosY, cosZcosY));
  // Near ±90° about Y, X and Z turn about the same axis: Z is taken as 0.
  if (Math.abs(m13) < 0.9999999) {
    const X = Math.atan2(-2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    const Z = Math.atan2(sinZcosY, cosZcosY);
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
