import { describe, expect, it } from "vitest";
import {
  isAnimationIdentity,
  isBoneProperty,
  isMorphProperty,
  isMotionProperty,
  isRotationProperty,
  objectProperties,
  propertyLabel,
} from "../../src/motion/properties";

describe("isAnimationIdentity", () => {
  it.each(["a", "9", "hero.arm_left-2", "A".repeat(128)])("accepts %s", (id) => {
    expect(isAnimationIdentity(id)).toBe(true);
  });

  it.each(["", "_a", ".a", "-a", "a b", "a/b", "é", "a\n", "A".repeat(129), 7, undefined])(
    "refuses %j",
    (id) => {
      expect(isAnimationIdentity(id)).toBe(false);
    },
  );
});

describe("property forms", () => {
  it("lists the plain properties in order", () => {
    expect(objectProperties).toEqual(["position", "scale", "quaternion", "opacity", "visible"]);
  });

  it.each([
    ["position", "Position", false],
    ["quaternion", "Rotation", true],
    ["scale", "Scale", false],
    ["opacity", "Opacity", false],
    ["visible", "Visibility", false],
    ["morph:Smile", "Smile", false],
    ["morph:mouth: open wide", "mouth: open wide", false],
    ["bone:Left Arm", "Left Arm rotation", true],
    [`bone:${"😀".repeat(64)}`, `${"😀".repeat(64)} rotation`, true],
  ])("%s is labelled %s", (property, label, rotation) => {
    expect(isMotionProperty(property)).toBe(true);
    expect(propertyLabel(property)).toBe(label);
    expect(isRotationProperty(property)).toBe(rotation);
  });

  it.each([
    "rotation",
    "Position",
    "morph:",
    "bone:",
    "morph:a\u0007b",
    "bone:a\u007fb",
    `morph:${"x".repeat(129)}`,
    `bone:${"😀".repeat(64)}x`,
    "morphSmile",
    null,
  ])("refuses %j", (property) => {
    expect(isMotionProperty(property)).toBe(false);
    expect(isMorphProperty(property) || isBoneProperty(property) || isRotationProperty(property)).toBe(false);
  });

  it("tells morphs from bones", () => {
    expect([isMorphProperty("morph:Blink"), isBoneProperty("morph:Blink")]).toEqual([true, false]);
    expect([isMorphProperty("bone:Head"), isBoneProperty("bone:Head")]).toEqual([false, true]);
  });
});
