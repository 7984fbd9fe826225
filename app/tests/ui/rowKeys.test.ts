import { describe, expect, it, vi } from "vitest";
import { RowKeys } from "../../src/ui/rowKeys";

describe("RowKeys", () => {
  const a = { id: "a" };
  const b = { id: "b" };
  const c = { id: "c" };
  const b2 = { id: "b" };

  it.each([
    ["a row appended", [a, b, c], ["c"]],
    ["a row replaced by a new item", [a, b2], ["b"]],
    ["a row put before the others", [c, a, b], ["c", "a", "b"]],
    ["the same rows", [a, b], []],
  ])("keys only what is new after %s, keeping the others' keys", (_name, next, asked) => {
    const keys = new RowKeys<{ id: string }>();
    const itemKey = vi.fn((item: { id: string }) => `row-${item.id}`);
    const first = keys.keysOf([a, b], itemKey);
    itemKey.mockClear();
    const second = keys.keysOf(next, itemKey);
    expect(second).toEqual(next.map((item) => `row-${item.id}`));
    expect(itemKey.mock.calls.map(([item]) => item.id)).toEqual(asked);
    next.forEach((item, index) => {
      if (first[index] !== undefined && [a, b][index] === item) expect(second[index]).toBe(first[index]);
    });
  });

  it("keys every row again when the key function changes", () => {
    const keys = new RowKeys<number>();
    keys.keysOf([1, 2], (n) => `x${n}`);
    expect(keys.keysOf([1, 2], (n) => `y${n}`)).toEqual(["y1", "y2"]);
  });
});
