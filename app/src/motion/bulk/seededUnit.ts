// A repeatable number in [0, 1) for one seed, destination and label: 32-bit FNV-1a over the JSON
// text of the three, then the lowbias32 mixer. Code points are walked and only each one's first
// UTF-16 unit counts, so figures made elsewhere with the same rule match exactly.

const fnvOffset = 0x811c9dc5;

/** Continues the FNV-1a hash `h` over the code points of `text`, one code unit each. */
function fnv(h: number, text: string): number {
  const end = text.length;
  for (let i = 0; i < end; i++) {
    const unit = text.charCodeAt(i);
    h = Math.imul(h ^ unit, 0x01000193) >>> 0;
    // The low half of a surrogate pair belongs to the code point just counted.
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < end) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
  }
  return h;
}

function mixed(h: number): number {
  h = (h ^ (h >>> 16)) >>> 0;
  h = Math.imul(h, 0x7feb352d) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  h = Math.imul(h, 0x846ca68b) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

/**
 * `seededUnit` for one seed and destination and any label: the text up to the label is hashed
 * once, as FNV-1a runs from left to right.
 */
export function seededUnits(seed: string, target: string): (label: string) => number {
  const prefix = fnv(fnvOffset, `[${JSON.stringify(seed)},${JSON.stringify(target)},`);
  return (label) => mixed(fnv(prefix, `${JSON.stringify(label)}]`));
}

export function seededUnit(seed: string, target: string, label: string): number {
  return seededUnits(seed, target)(label);
}

export const frameLabel = "frame";

export const positionLabels = ["position-0", "position-1", "position-2"] as const;
