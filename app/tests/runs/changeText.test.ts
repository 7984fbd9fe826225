import { describe, expect, it } from "vitest";
import { ageText, changeMark, countText } from "../../src/runs/changeText";

const now = Date.parse("2026-03-20T12:00:00Z");
const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
const dateOf = (seconds: number) => new Date(now - seconds * 1000).toLocaleDateString();

describe("ageText", () => {
  it.each([
    ["59 s", 59, "just now", "just now"],
    ["90 s", 90, "1 min ago", "1 min ago"],
    ["59 min 59 s", 3599, "59 min ago", "59 min ago"],
    ["3 h", 3 * 3600, "3 h ago", "3 h ago"],
    ["3 d", 3 * 86400, "3 d ago", dateOf(3 * 86400)],
    ["6 d 23 h", 604799, "6 d ago", dateOf(604799)],
    ["8 d", 8 * 86400, dateOf(8 * 86400), dateOf(8 * 86400)],
    ["the future", -3600, "just now", "just now"],
  ])("%s ago reads %j with days and %j without", (_case, seconds, withDays, withoutDays) => {
    expect(ageText(ago(seconds), { days: true }, now)).toBe(withDays);
    expect(ageText(ago(seconds), { days: false }, now)).toBe(withoutDays);
  });

  it("reads text that is no time as nothing", () => {
    expect(ageText("yesterday", { days: true }, now)).toBe("");
  });
});

describe("changeMark and countText", () => {
  it.each([
    ["added", "+"],
    ["removed", "−"],
    ["changed", "~"],
    ["renamed", "~"],
  ])("a change of kind %s is marked %s", (kind, mark) => {
    expect(changeMark(kind)).toBe(mark);
  });

  it.each([
    [0, "0 files"],
    [1, "1 file"],
    [2, "2 files"],
  ])("%i reads %s", (count, text) => {
    expect(countText(count, "file")).toBe(text);
  });
});
