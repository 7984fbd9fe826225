import { Quaternion, Vector3 } from "three";
import { describe, expect, it } from "vitest";
import { degreesToQuaternion, quaternionToDegrees } from "../../../src/motion/editor/rotation";

describe("rotation", () => {
  it("turns 90 degrees about X into three.js's own quaternion for that turn", () => {
    const expected = new Quaternion().setFromAxisAngle(new Vector3(1, 0, 0), Math.PI / 2);
    const q = degreesToQuaternion([90, 0, 0]);
    expect(q.map((c) => Number(c.toFixed(12)))).toEqual(
      [expected.x, expected.y, expected.z, expected.w].map((c) => Number(c.toFixed(12))),
    );
  });

  it("applies X first, then Y, then Z about the object's own axes", () => {
    const x = new Quaternion().setFromAxisAngle(new Vector3(1, 0, 0), Math.PI / 2);
    const y = new Quaternion().setFromAxisAngle(new Vector3(0, 1, 0), Math.PI / 2);
    const expected = x.multiply(y);
    const q = degreesToQuaternion([90, 90, 0]);
    [expected.x, expected.y, expected.z, expected.w].forEach((c, i) => expect(q[i]).toBeCloseTo(c, 12));
  });

  it.each([[[30, -45, 60]], [[0, 0, 0]], [[-170, 10, 5]]])("reads %j back from its quaternion", (degrees) => {
    quaternionToDegrees(degreesToQuaternion(degrees)).forEach((value, i) =>
      expect(value).toBeCloseTo(degrees[i], 9),
    );
  });
});
