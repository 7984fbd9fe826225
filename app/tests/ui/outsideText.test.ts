import { describe, expect, it } from "vitest";
import { neutraliseBidi, sanitizeLabel, sanitizeText } from "../../src/ui/outsideText";

describe("sanitizeText", () => {
  it.each([
    ["keeps tab and line feed", "a\tb\nc", "a\tb\nc"],
    [
      "replaces C0 controls, carriage return and DEL",
      "a\u0000b\u0008c\u000Bd\rE\u001Ff\u007F",
      "a�b�c�d�E�f�",
    ],
    ["replaces zero-width and bidirectional controls", "x\u200By\u200Dz\u2066w\u202Ev\uFEFF", "x�y�z�w�v�"],
    ["keeps C1 controls (cleaned only for labels)", "a\u0085b", "a\u0085b"],
    ["keeps ordinary Unicode", "Ünïcödé ✓ 🧠", "Ünïcödé ✓ 🧠"],
  ])("%s", (_name, input, expected) => {
    expect(sanitizeText(input)).toBe(expected);
  });

  it("cleans C1 controls as well in approval labels", () => {
    expect(sanitizeLabel("write\u0085file\u009B\u200E")).toBe("write�file��");
  });
});

describe("neutraliseBidi", () => {
  it("replaces embeddings, overrides and isolates but keeps the joiners of emoji", () => {
    expect(neutraliseBidi("a\u202Ab\u202Ec\u2066d\u2069e 👩\u200D💻 ❤\uFE0F")).toBe(
      "a�b�c�d�e 👩\u200D💻 ❤\uFE0F",
    );
  });
});
