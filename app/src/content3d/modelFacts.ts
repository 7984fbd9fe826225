// The line under a loaded model: its triangle count and its extent along x, y and z.

export interface ModelFacts {
  triangles: number;
  size: [number, number, number];
}

/** Large extents read as whole numbers, small ones with two decimals. */
const extent = (value: number) => value.toFixed(value >= 100 ? 0 : 2);

export function modelFactsText({ triangles, size }: ModelFacts): string {
  return `${triangles.toLocaleString()} triangles · ${size.map(extent).join(" × ")}`;
}
