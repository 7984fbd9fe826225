import { describe, expect, test } from "vitest";
import type { RunEvent } from "../../../src/agent/runs";
import {
  chunkSpeech,
  fileLabel,
  speechText,
  spokenLine,
  vadStep,
  type VadState,
} from "../../../src/runs/talk";

/** Words of five letters and a space, `length` characters in all. */
const words = (length: number) => "lorem ".repeat(Math.ceil(length / 6)).slice(0, length);

describe("speechText", () => {
  test.each([
    ["only code and images", "```js\nconst a = 1;\n```\n![shot](a.png)\n```\nunclosed", ""],
    [
      "headings, lists and paragraphs",
      "# Done\n\nI changed:\n- the floor\n2) the sky",
      "Done. I changed: the floor the sky",
    ],
    [
      "emphasis loses its marks",
      "**bold**, __strong__, *it*, _em_ and ~~gone~~",
      "bold, strong, it, em and gone",
    ],
    [
      "links keep their label, addresses go",
      "See [the docs](https://x.example/a) or https://y.example/b now.",
      "See the docs or now.",
    ],
    ["inline code", "Run `npm test` in `src/app/main.tsx`", "Run npm test in main.tsx"],
    ["a long file name is the file", `Open \`src/${"a".repeat(41)}.ts\``, "Open the file"],
    ["table rows go", "Before\n| a | b |\n| - | - |\nAfter", "Before. After"],
    ["a stray full stop after a colon goes", "Steps:\n\n1. one", "Steps: one"],
    ["spaces and tabs fold", "a \t  b", "a b"],
  ])("%s", (_name, text, spoken) => {
    expect(speechText(text)).toBe(spoken);
  });

  test("a long text ends at a full stop beyond a third of the limit", () => {
    const text = `${words(400)}. ${words(598)}`;
    const spoken = speechText(text);
    expect(spoken.endsWith(".")).toBe(true);
    expect(spoken.length).toBe(401);
  });

  test("with its only full stop early it ends at the last space before the limit, with an ellipsis", () => {
    const text = `${words(100)}. ${words(898)}`;
    const spoken = speechText(text);
    expect(spoken.endsWith("…")).toBe(true);
    expect(spoken.length).toBeLessThanOrEqual(601);
    expect(spoken.slice(0, -1)).toBe(text.slice(0, 600).slice(0, text.slice(0, 600).lastIndexOf(" ")));
  });

  test.each([
    ["src/a/b.ts", "b.ts"],
    ["dir/", "dir"],
    ["plain", "plain"],
    [`${"x".repeat(41)}`, "the file"],
  ])("fileLabel(%s) is %s", (code, label) => {
    expect(fileLabel(code)).toBe(label);
  });
});

describe("chunkSpeech", () => {
  test.each([
    ["short sentences join", "One. Two! Three?", 240, ["One. Two! Three?"]],
    ["a chunk of 60 or more takes no more", `${"a".repeat(70)}. Next.`, 240, [`${"a".repeat(70)}.`, "Next."]],
    [
      "closing quotes stay with their sentence",
      'He said "stop." Then left.',
      20,
      ['He said "stop."', "Then left."],
    ],
    ["a long sentence is cut", "b".repeat(500), 240, ["b".repeat(240), "b".repeat(240), "b".repeat(20)]],
    ["nothing", "  ", 240, []],
  ])("%s", (_name, text, max, chunks) => {
    expect(chunkSpeech(text, max)).toEqual(chunks);
  });

  test("the first chunk stays short so that speech begins quickly", () => {
    const chunks = chunkSpeech(`Sure. ${"This sentence is of a fair length for speech. ".repeat(10)}`);
    expect(chunks[0].length).toBeLessThan(120);
    expect(chunks.length).toBeGreaterThan(2);
  });
});

describe("spokenLine", () => {
  test.each<[string, RunEvent, string | null]>([
    ["an answer", { type: "text", text: "**Done.** The floor is `blue`." }, "Done. The floor is blue."],
    ["the user's own words", { type: "text", text: "**You:** make it red" }, null],
    ["an answer of only code", { type: "text", text: "```\nx\n```" }, null],
    [
      "an approval",
      { type: "approval_required", name: "write" },
      "I need your OK before I go on. It's on the screen.",
    ],
    [
      "a failed completion",
      { type: "completion", status: "failure", summary: "No disk." },
      "That did not work. No disk.",
    ],
    ["a failed completion without summary", { type: "completion", status: "failure" }, "That did not work."],
    ["a successful completion", { type: "completion", status: "success", summary: "ok" }, null],
    ["an error", { type: "error", message: "Timed out" }, "Something went wrong. Timed out"],
    ["anything else", { type: "tool_call", name: "read", args: {} }, null],
  ])("%s", (_name, event, line) => {
    expect(spokenLine(event)).toBe(line);
  });
});

describe("vadStep", () => {
  const quiet: VadState = { speaking: false, above: 0, below: 0, floor: 0.02 };
  test.each<[string, VadState, number, boolean, Partial<ReturnType<typeof vadStep>>]>([
    [
      "150 ms loud starts speech",
      { ...quiet, above: 100 },
      0.5,
      false,
      { started: true, speaking: true, above: 150 },
    ],
    [
      "100 ms loud does not",
      { ...quiet, above: 50 },
      0.5,
      false,
      { started: false, speaking: false, above: 100 },
    ],
    ["while the agent speaks 150 ms is not enough", { ...quiet, above: 100 }, 0.5, true, { started: false }],
    ["while the agent speaks 300 ms is", { ...quiet, above: 250 }, 0.5, true, { started: true }],
    [
      "a level loud alone is quiet over the agent (x2.5)",
      { ...quiet, above: 250 },
      0.1,
      true,
      { above: 0, below: 50 },
    ],
    ["that level counts without the agent", quiet, 0.1, false, { above: 50, below: 0 }],
    ["the threshold follows the floor", { ...quiet, floor: 0.1 }, 0.2, false, { above: 0 }],
    [
      "900 ms quiet ends speech",
      { ...quiet, speaking: true, below: 850 },
      0.01,
      false,
      { ended: true, speaking: false },
    ],
    [
      "850 ms does not",
      { ...quiet, speaking: true, below: 800 },
      0.01,
      false,
      { ended: false, speaking: true },
    ],
    ["the floor follows quiet levels", quiet, 0.04, false, { floor: 0.02 * 0.97 + 0.04 * 0.03 }],
    ["the floor holds while speaking", { ...quiet, speaking: true }, 0.01, false, { floor: 0.02 }],
    ["the floor holds while loud", quiet, 0.5, false, { floor: 0.02 }],
  ])("%s", (_name, state, level, agentSpeaking, expected) => {
    expect(vadStep(state, level, 50, agentSpeaking)).toMatchObject(expected);
  });
});
