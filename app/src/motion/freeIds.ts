// New ids "<prefix><n>" for tracks a tool adds: the smallest free n from 1 up, rising through one
// batch, so a batch never reuses an id it or the take already holds.

export function freeIdCounter(used: Iterable<string>, prefix: string): () => string {
  const taken = new Set(used);
  let n = 1;
  return () => {
    while (taken.has(`${prefix}${n}`)) n++;
    const id = `${prefix}${n}`;
    taken.add(id);
    n++;
    return id;
  };
}
