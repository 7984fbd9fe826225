// Which rows of a long list are drawn: those in view and a margin around it. Everything else is
// stood in for by the space it takes, from measured heights where known and an estimate elsewhere.

/** The rows drawn, `start` to `end` (exclusive), and the space before and after them. */
export interface RowSpan {
  start: number;
  end: number;
  before: number;
  after: number;
}

/** Where each row begins, with the list's whole height last: `offsets[i]` to `offsets[i + 1]` is row i. */
export function rowOffsets(count: number, height: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let index = 0; index < count; index++) offsets[index + 1] = offsets[index] + height(index);
  return offsets;
}

/** The first row whose end is below `position`. */
function rowAt(offsets: Float64Array, position: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= position) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * The rows that meet the view from `top` to `bottom` (list coordinates) widened by `margin` on
 * each side. At least one row is drawn when the list has any, so that a view past the end still
 * has the last row to measure.
 */
export function rowSpan(offsets: Float64Array, top: number, bottom: number, margin: number): RowSpan {
  const count = offsets.length - 1;
  const total = offsets[count];
  if (count === 0) return { start: 0, end: 0, before: 0, after: 0 };
  const start = Math.min(rowAt(offsets, Math.max(0, top - margin)), count - 1);
  const end = Math.max(start + 1, Math.min(count, rowAt(offsets, bottom + margin) + 1));
  return { start, end, before: offsets[start], after: total - offsets[end] };
}
