// The keys of a list's rows, kept from one drawing to the next: a row that is still the same item
// keeps the very key it had, so a list that grows by one row makes one key, not one per row, and
// finding a row's measured height by its key stays cheap.

export class RowKeys<T> {
  private items: readonly T[] = [];
  private keys: readonly string[] = [];
  private itemKey: ((item: T) => string) | null = null;

  keysOf(items: readonly T[], itemKey: (item: T) => string): readonly string[] {
    const kept = itemKey === this.itemKey ? this.items : [];
    const keys = new Array<string>(items.length);
    for (let index = 0; index < items.length; index++) {
      const item = items[index];
      keys[index] = index < kept.length && kept[index] === item ? this.keys[index] : itemKey(item);
    }
    this.items = items;
    this.keys = keys;
    this.itemKey = itemKey;
    return keys;
  }
}
