import { parse } from "csv-parse/sync";
import { afterEach, describe, expect, it, vi } from "vitest";

import { csvText, downloadText } from "../../src/settings/exports";

describe("csvText", () => {
  it("reads back field for field through a CSV parser", () => {
    const rows = [
      ["model", "cost", "note"],
      ['gpt "4", mini', 0.1 + 0.2, "line one\nline two"],
      ["", 0, "a,b"],
    ];
    const text = csvText(rows);
    expect(text.endsWith("\n")).toBe(false);
    expect(parse(text)).toEqual(rows.map((row) => row.map(String)));
  });

  it.each([
    ["=SUM(A1)", "'=SUM(A1)"],
    ["+1", "'+1"],
    ["-2", "'-2"],
    ["@cmd", "'@cmd"],
    ["\tx", "'\tx"],
    ["\rx", "'\rx"],
    ["a=b", "a=b"],
    ['=HYPERLINK("x")', `'=HYPERLINK("x")`],
  ])("puts an apostrophe before the formula text %j", (field, expected) => {
    expect(parse(csvText([[field]]))).toEqual([[expected]]);
  });

  it("leaves negative numbers as numbers and empty values empty", () => {
    expect(csvText([[-2.5, null, undefined]])).toBe('"-2.5","",""');
  });
});

describe("downloadText", () => {
  afterEach(() => vi.useRealTimers());

  it("clicks a link to a blob of the text and releases it two seconds later", () => {
    vi.useFakeTimers();
    const blobs: Blob[] = [];
    const create = vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return "blob:one";
    });
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicked: string[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(`${this.download} ${this.href}`);
    });

    downloadText("a,b", "usage.csv", "text/csv");
    expect(clicked).toEqual(["usage.csv blob:one"]);
    expect(blobs[0].size).toBe(3);
    expect(blobs[0].type).toBe("text/csv");
    vi.advanceTimersByTime(1999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith("blob:one");
    for (const spy of [create, revoke, click]) spy.mockRestore();
  });
});
