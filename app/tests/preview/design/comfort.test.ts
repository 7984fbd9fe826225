import { describe, expect, it } from "vitest";
import {
  comfortChecks,
  fixAllPrompt,
  readUiMeasure,
  readyForDevice,
  type UiMeasure,
} from "../../../src/preview/design/comfort";

const button = { width: 0.13, height: 0.046, name: "button go", kind: "Button", use: "a", id: "1" };
const measure = (fields: Partial<UiMeasure>): UiMeasure => ({
  distance: 0.6,
  elevation: 0,
  size: [0.3, 0.2],
  labels: [{ size: 0.02, text: "Hello", use: "l", id: "2" }],
  targets: [button],
  ...fields,
});

const titles = (fields: Partial<UiMeasure>, device: "headset" | "phone" = "headset") =>
  comfortChecks(measure(fields), device, "settings").map((check) => check.title);

describe("comfortChecks in a headset", () => {
  it("1.2 cm letters at 0.6 m are small text, asking for 0.014 m", () => {
    const checks = comfortChecks(measure({ labels: [{ size: 0.012, text: "Hi" }] }), "headset", "settings");
    const text = checks.find((check) => check.title === "Small text")!;
    expect(text.level).toBe("warn");
    expect(text.detail).toBe('"Hi" has 1.2 cm letters at 0.6 m: readable, but 1.4 cm is easier.');
    expect(text.ask).toBe("Make the smallest text on the settings panel 0.014 m tall.");
    expect(text.part).toBeUndefined();
  });

  it("a 5 cm control at 1 m is small for pointing, and nothing follows it", () => {
    const checks = comfortChecks(
      measure({ distance: 1, labels: [], targets: [{ ...button, width: 0.05, height: 0.08 }] }),
      "headset",
      "settings",
    );
    expect(checks.map((check) => [check.level, check.title])).toEqual([
      ["warn", "Out of reach of a finger"],
      ["warn", "Control small for pointing"],
    ]);
    expect(checks[1].detail).toBe("go is 5 cm across. From 1 m aim for 5.3 cm.");
    expect(checks[1].ask).toBe("Make the go control on the settings panel at least 0.053 m on each side.");
    expect(checks[1].part).toEqual({ use: "a", id: "1" });
  });

  it.each<[string, Partial<UiMeasure>, string[]]>([
    ["a comfortable panel", {}, ["Within reach", "Text easy to read", "Controls big enough"]],
    ["no controls: no reach and no control check", { targets: [] }, ["Text easy to read"]],
    ["too close", { distance: 0.3, size: [0.1, 0.1], labels: [] }, ["Too close", "Controls big enough"]],
    ["tiny letters", { labels: [{ size: 0.005, text: "x" }], targets: [] }, ["Text too small to read"]],
    [
      "a 3.5 cm control within reach",
      { labels: [], targets: [{ ...button, height: 0.035 }] },
      ["Within reach", "Small controls"],
    ],
    ["0.2 m above the eyes at 1 m", { distance: 1, elevation: 0.2, labels: [], targets: [] }, ["High up"]],
    ["too wide for its distance", { size: [0.6, 0.2], labels: [], targets: [] }, ["Large for its distance"]],
  ])("%s", (_name, fields, expected) => {
    expect(titles(fields)).toEqual(expected);
  });

  it("says how high, rounded", () => {
    const [check] = comfortChecks(
      measure({ distance: 1, elevation: 0.2, labels: [], targets: [] }),
      "headset",
      "p",
    );
    expect(check.detail).toBe("Its middle is 12° above eye level. Keep it between 10° above and 40° below.");
    const [low] = comfortChecks(
      measure({ distance: 1, elevation: -0.8, labels: [], targets: [] }),
      "headset",
      "p",
    );
    expect(low.title).toBe("Low down");
    expect(low.detail).toContain("53° below eye level");
  });

  it("the first smallest wins a tie", () => {
    const labels = [
      { size: 0.01, text: "first" },
      { size: 0.01, text: "second" },
    ];
    expect(comfortChecks(measure({ labels, targets: [] }), "headset", "p")[0].detail).toMatch(/^"first"/);
  });
});

describe("comfortChecks on a phone and glasses", () => {
  it("a 2 cm label at 1 m shows 8 points and asks for 0.026 m", () => {
    const [text] = comfortChecks(
      measure({ distance: 1, labels: [{ size: 0.02, text: "Hi" }], targets: [] }),
      "phone",
      "p",
    );
    expect(text).toMatchObject({ level: "fail", title: "Text too small on a phone" });
    expect(text.detail).toBe('"Hi" shows 8 points tall at 1 m. Phones need 11 or more.');
    expect(text.ask).toContain("at least 0.026 m.");
  });

  it("phones get no reach, size or height checks", () => {
    expect(titles({ distance: 0.2, elevation: 0.19, size: [2, 2] }, "phone")).toEqual([
      "Text readable on a phone",
      "Easy to tap",
    ]);
  });

  it("glasses give only the notice and are never ready", () => {
    const checks = comfortChecks(measure({}), "glasses", "p");
    expect(checks.map((check) => check.level)).toEqual(["info"]);
    expect(readyForDevice(checks, "glasses")).toBe(false);
    expect(readyForDevice(comfortChecks(measure({}), "headset", "p"), "headset")).toBe(true);
  });
});

describe("fixAllPrompt", () => {
  it("needs two fixable problems", () => {
    const one = comfortChecks(measure({ labels: [{ size: 0.012, text: "x" }] }), "headset", "p");
    expect(fixAllPrompt(one, "p", "Headset")).toBeNull();
    const two = comfortChecks(
      measure({ distance: 0.3, labels: [{ size: 0.003, text: "x" }] }),
      "headset",
      "p",
    );
    expect(fixAllPrompt(two, "p", "Headset")).toBe(
      [
        "Fix these problems with the p panel for a headset:",
        "- Move the p panel to about 0.6 m in front of the person.",
        '- Make the text on the p panel at least 0.007 m tall; "x" is too small to read in a headset.',
      ].join("\n"),
    );
  });
});

describe("readUiMeasure", () => {
  it.each<[string, unknown]>([
    ["a distance that is no finite number", { ...measure({}), distance: null }],
    ["an infinite elevation", { ...measure({}), elevation: Infinity }],
    ["labels that are no list", { ...measure({}), labels: {} }],
    ["a size of one number", { ...measure({}), size: [1] }],
  ])("%s counts as absent", (_name, value) => {
    expect(readUiMeasure(value)).toBeUndefined();
  });

  it("keeps a whole measurement and drops unreadable items", () => {
    const read = readUiMeasure({ ...measure({}), labels: [{ size: "big" }, { size: 0.02, text: "Hi" }] });
    expect(read?.labels).toEqual([{ size: 0.02, text: "Hi", use: undefined, id: undefined }]);
  });
});
