import { describe, expect, it } from "vitest";
import { finiteBox } from "../../../src/content3d/usd/finiteBox";

describe("finiteBox", () => {
  it("reads six finite numbers as min and max", () => {
    const box = finiteBox([-1, 0, 2, 3, 4.5, 6]);
    expect(box?.min.toArray()).toEqual([-1, 0, 2]);
    expect(box?.max.toArray()).toEqual([3, 4.5, 6]);
  });

  // The viewer fits its camera early only to a box from here: a null (nothing drawn) must give none.
  it.each([
    ["a null among the numbers", [0, 0, null, 1, 1, 1]],
    ["all nulls", [null, null, null, null, null, null]],
    ["a null in the max corner", [0, 0, 0, 1, null, 1]],
    ["infinity", [0, 0, 0, Infinity, 1, 1]],
    ["NaN", [0, NaN, 0, 1, 1, 1]],
    ["a text", [0, 0, 0, "1", 1, 1]],
    ["five numbers", [0, 0, 0, 1, 1]],
    ["seven numbers", [0, 0, 0, 1, 1, 1, 1]],
    ["null", null],
    ["an object", { min: [0, 0, 0], max: [1, 1, 1] }],
  ])("%s gives no box", (_name, bounds) => {
    expect(finiteBox(bounds)).toBeUndefined();
  });
});
