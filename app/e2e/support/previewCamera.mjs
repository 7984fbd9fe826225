// Where the stand-in preview's own camera (at 0, 1.2, 3, looking along −z with a vertical field of
// view of 50°) shows a point of the scene on a picture of that size, and how many pixels a metre
// is there.
export function previewPoint({ width, height }, [x, y, z]) {
  const focal = height / 2 / Math.tan((25 * Math.PI) / 180);
  const depth = 3 - z;
  return {
    x: width / 2 + (focal * x) / depth,
    y: height / 2 - (focal * (y - 1.2)) / depth,
    metre: focal / depth,
  };
}
