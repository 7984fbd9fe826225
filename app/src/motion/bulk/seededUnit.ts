// A repeatable number in [0, 1) for one seed, destination and label: 32-bit FNV-1a over the JSON
// text of the three, then the lowbias32 mixer. Code points are walked and only each one's first
// UTF-16 unit counts, so figures made elsewhere with the same rule match exactly.

export function seededUnit(seed: string, target: string, label: string): number {
  const text = JSON.stringify([seed, target, label]);
  let h = 0x811c9dc5;
  for (const character of text) {
    h = Math.imul(h ^ character.charCodeAt(0), 0x01000193) >>> 0;
  }
  h = (h ^ (h >>> 16)) >>> 0;
  h = Math.imul(h, 0x7feb352d) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  h = Math.imul(h, 0x846ca68b) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

export const frameLabel = "frame";

export function positionLabel(axis: 0 | 1 | 2): string {
  return `position-${axis}`;
}
