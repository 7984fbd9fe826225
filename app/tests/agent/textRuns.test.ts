import { describe, expect, it } from "vitest";
import { blobText } from "../support/fakeFetch";
import { lineRuns, TextRuns, textRunsFrom } from "../../src/agent/textRuns";

/** A text of `lines` lines, each naming its number and carrying what JSON must escape. */
function largeText(lines: number, line = (n: number) => `const line${n} = "ünï\\code 🙂\t";`): string {
  return Array.from({ length: lines }, (_, n) => line(n)).join("\n");
}

/** The JSON `runs` writes for `text`, its blobs, and its parts between the quotes. */
async function written(
  runs: TextRuns,
  text: string,
): Promise<{ json: string; blobs: Blob[]; parts: BlobPart[] }> {
  const parts: BlobPart[] = [];
  runs.write(text, parts);
  const blobs = parts.filter((part): part is Blob => part instanceof Blob);
  return { json: await blobText(new Blob(parts)), blobs, parts: parts.slice(1, -1) };
}

const aTurnLater = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("lineRuns", () => {
  it.each([
    ["lines", largeText(5_000)],
    ["a last line without its line break", largeText(3_000) + "\nend"],
    ["one line longer than a run", "x".repeat(100_000) + "\nshort\n"],
    ["Windows line endings", largeText(4_000).replace(/\n/g, "\r\n")],
  ])("cuts %s after line breaks, and the runs join back into the text", (_name, text) => {
    const runs = lineRuns(text, 1_000);
    expect(runs.join("")).toBe(text);
    expect(runs.length).toBeGreaterThan(1);
    for (const run of runs.slice(0, -1)) expect(run.endsWith("\n")).toBe(true);
  });

  it("keeps every later run when a character is typed into a line", () => {
    const text = largeText(5_000);
    const before = lineRuns(text, 4_000);
    for (const line of ["line10 ", "line2000 ", "line4990 "]) {
      const at = text.indexOf(line) + line.length;
      const after = lineRuns(text.slice(0, at) + "x" + text.slice(at), 4_000);
      const edited = after.findIndex((run, i) => run !== before[i]);
      expect(after.slice(edited + 1)).toEqual(before.slice(edited + 1));
    }
  });
});

describe("TextRuns", () => {
  it.each([
    ["a short text", 'a "quoted" line\n'],
    ["a large text", largeText(6_000)],
    ["a large text with Windows line endings", largeText(6_000).replace(/\n/g, "\r\n")],
    ["a large text of control characters", largeText(6_000, (n) => `\u0001\u001f\b\f${n}\u2028`)],
  ])("writes %s as JSON.stringify does", async (_name, text) => {
    expect((await written(new TextRuns(), text)).json).toBe(JSON.stringify(text));
  });

  it("writes a large text in runs, and a text shorter than that whole", async () => {
    expect((await written(new TextRuns(), largeText(6_000))).blobs.length).toBeGreaterThan(1);
    expect((await written(new TextRuns(), "x".repeat(textRunsFrom - 1))).blobs).toEqual([]);
  });

  it("reuses the runs of the body before and of the same body, and no older ones", async () => {
    const runs = new TextRuns();
    const saved = largeText(6_000);
    const edited = saved.replace("line10 ", "line10x ");
    const first = await written(runs, saved);
    expect(first.parts.every((part) => part instanceof Blob)).toBe(true);

    runs.nextBody();
    const next = await written(runs, edited);
    const expected = await written(runs, saved);
    expect(next.json).toBe(JSON.stringify(edited));
    expect(next.parts.slice(1).every((part, i) => part === first.parts[i + 1])).toBe(true);
    expect(expected.json).toBe(JSON.stringify(saved));
    expect(expected.parts.every((part, i) => part === first.parts[i])).toBe(true);

    runs.nextBody();
    runs.nextBody();
    const later = await written(runs, saved);
    expect(later.json).toBe(JSON.stringify(saved));
    expect(later.parts.some((part, i) => part === first.parts[i])).toBe(false);
  });

  it("sends the new run of an edited text as text, and has its blob for the bodies after", async () => {
    const runs = new TextRuns();
    const saved = largeText(6_000);
    const edits = ["line10 ", "line11 "].map((line) => saved.replace(line, `${line}x`));
    await written(runs, saved);

    runs.nextBody();
    const first = await written(runs, edits[0]);
    expect(first.json).toBe(JSON.stringify(edits[0]));
    expect(typeof first.parts[0]).toBe("string");
    await aTurnLater();

    runs.nextBody();
    const again = await written(runs, edits[0]);
    expect(again.json).toBe(JSON.stringify(edits[0]));
    expect(again.parts.every((part) => part instanceof Blob)).toBe(true);
    expect(again.parts.slice(1).every((part, i) => part === first.parts[i + 1])).toBe(true);

    // Kept after the body moved on, the run still joins the body it was written in.
    runs.nextBody();
    const second = await written(runs, edits[1]);
    runs.nextBody();
    await aTurnLater();
    const after = await written(runs, edits[1]);
    expect(after.json).toBe(JSON.stringify(edits[1]));
    expect(typeof second.parts[0]).toBe("string");
    expect(after.parts[0]).toBeInstanceOf(Blob);
  });
});
