import { ShaderChunk } from "three";
import { describe, expect, it } from "vitest";
import { patchedChunk, sampleExpression, usdMaterialInputs } from "../../../src/content3d/usd/materialInputs";
import { usdMapInputs } from "../../../src/content3d/usd/types";

const patch = (channel: string, scale = [2, 3, 4, 5], bias = [-1, -0.5, 0.25, 0]) => ({
  channel,
  scale,
  bias,
});

describe("sample expressions", () => {
  it.each([
    ["rgb", 3, "(s.rgb * vec3(2.000000, 3.000000, 4.000000) + vec3(-1.000000, -0.500000, 0.250000))"],
    ["rgb", 1, "(s.rgb * vec3(2.000000, 3.000000, 4.000000) + vec3(-1.000000, -0.500000, 0.250000)).r"],
    ["r", 1, "(s.r * 2.000000 + -1.000000)"],
    ["g", 3, "vec3((s.g * 3.000000 + -0.500000))"],
    ["a", 1, "(s.a * 5.000000 + 0.000000)"],
    // A channel the file made up takes the rgb form: its text never reaches the shader.
    [
      "x); discard; (",
      1,
      "(s.rgb * vec3(2.000000, 3.000000, 4.000000) + vec3(-1.000000, -0.500000, 0.250000)).r",
    ],
  ] as const)("channel %j, %i components", (channel, components, expected) => {
    expect(sampleExpression("s", components, patch(channel))).toBe(expected);
  });

  it("a null scale counts as 1 and a null bias as 0", () => {
    expect(
      sampleExpression("s", 3, { channel: "rgb", scale: [null, 2, null, null], bias: [null, null, 1, null] }),
    ).toBe("(s.rgb * vec3(1.000000, 2.000000, 1.000000) + vec3(0.000000, 0.000000, 1.000000))");
    expect(sampleExpression("s", 1, { channel: "b", scale: [], bias: [] })).toBe(
      "(s.b * 1.000000 + 0.000000)",
    );
  });

  it.each(usdMapInputs)("three's %s chunk holds the replaced expression", (input) => {
    const { chunk, expression, replacement } = usdMaterialInputs[input];
    const source = ShaderChunk[chunk as keyof typeof ShaderChunk];
    expect(source).toContain(expression);
    const sampled = replacement((texel, n) => sampleExpression(texel, n, patch("b")));
    expect(patchedChunk(source, input, patch("b"))).toBe(source.replaceAll(expression, sampled));
    expect(sampled).not.toBe(expression);
  });

  it("rewrites the diffuse sample into an rgb product", () => {
    expect(patchedChunk(ShaderChunk.map_fragment, "diffuseColor", patch("g"))).toContain(
      "diffuseColor.rgb *= vec3((sampledDiffuseColor.g * 3.000000 + -0.500000));",
    );
  });
});
