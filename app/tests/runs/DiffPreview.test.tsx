import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DiffPreview } from "../../src/runs/DiffPreview";
import { firstCharacters, leftOutText, previewLineLimit } from "../../src/runs/rowLimits";

afterEach(cleanup);

describe("DiffPreview", () => {
  it("draws a diff of hundreds of thousands of lines up to its limit and counts the rest", () => {
    const body = Array.from({ length: 300_000 }, (_, i) => `+    line ${i}`);
    const { container } = render(
      <DiffPreview text={["Edit a.js", "@@ -1 +1,300000 @@", ...body].join("\n")} />,
    );
    const lines = container.firstElementChild!.children;
    expect(lines).toHaveLength(previewLineLimit + 1);
    // Dedented over all of its lines.
    expect(lines[2].textContent).toBe("+line 0");
    expect(screen.getByText("298,002 more lines not shown")).toBeTruthy();
  });

  it("draws a short preview whole", () => {
    const { container } = render(<DiffPreview text={"Run\n$ ls"} />);
    expect(container.firstElementChild!.children).toHaveLength(2);
  });
});

describe("row limits", () => {
  it("never cuts a character in half and counts what it left out", () => {
    expect(firstCharacters("ab😀cd", 3)).toEqual({ shown: "ab", leftOut: 4 });
    expect(firstCharacters("abc", 3)).toEqual({ shown: "abc", leftOut: 0 });
    expect(leftOutText(1, "character")).toBe("1 more character not shown");
    expect(leftOutText(0, "line")).toBeNull();
  });
});
